# SPDX-License-Identifier: GPL-3.0-or-later
# Helpers that place every deliverable into the installation folder the build produces.
#
#   ${HB_ROOT_DIR}/                    programs of the top folder and every shared library
#   ${HB_ROOT_DIR}/ExecutableEngine/   engines, preference editors, settings files
#
# Programs find the shared libraries through $ORIGIN (top) or $ORIGIN/.. (engine folder), so the
# folder runs the same wherever it is copied.

set(HB_ROOT_DIR ${CMAKE_BINARY_DIR}/Harbel98 CACHE INTERNAL "installation folder made by the build")
set(HB_ENGINE_DIR ${HB_ROOT_DIR}/ExecutableEngine CACHE INTERNAL "")
set(HB_TEST_BIN_DIR ${CMAKE_BINARY_DIR}/tests/bin CACHE INTERNAL "")
file(MAKE_DIRECTORY ${HB_ROOT_DIR} ${HB_ENGINE_DIR})

set(HB_VERSION ${PROJECT_VERSION})
configure_file(${CMAKE_CURRENT_LIST_DIR}/version_note.c.in ${CMAKE_BINARY_DIR}/generated/version_note.c @ONLY)
add_library(hb_version_note OBJECT ${CMAKE_BINARY_DIR}/generated/version_note.c)
set_target_properties(hb_version_note PROPERTIES POSITION_INDEPENDENT_CODE ON)

# Compile settings every target of ours shares.
add_library(hb_defaults INTERFACE)
target_compile_options(hb_defaults INTERFACE -Wall -Wextra -Wno-unused-parameter)
target_compile_definitions(hb_defaults INTERFACE
  QT_NO_CAST_FROM_ASCII QT_NO_CAST_TO_ASCII QT_NO_CAST_FROM_BYTEARRAY QT_NO_URL_CAST_FROM_STRING
  QT_NO_KEYWORDS QT_USE_QSTRINGBUILDER QT_NO_FOREACH QT_STRICT_ITERATORS
  HB_VERSION_STRING="${HB_VERSION}")
target_include_directories(hb_defaults INTERFACE ${PROJECT_SOURCE_DIR})

function(_hb_stamp target)
  target_sources(${target} PRIVATE $<TARGET_OBJECTS:hb_version_note>)
  target_link_libraries(${target} PRIVATE hb_defaults)
endfunction()

# hb_shared_library(name SOURCES...) -> lib<name>.so at the top of the installation folder.
function(hb_shared_library name)
  add_library(${name} SHARED ${ARGN})
  _hb_stamp(${name})
  set_target_properties(${name} PROPERTIES
    LIBRARY_OUTPUT_DIRECTORY ${HB_ROOT_DIR}
    BUILD_RPATH "$ORIGIN" INSTALL_RPATH "$ORIGIN"
    CXX_VISIBILITY_PRESET default)
endfunction()

# hb_program(name [ENGINE] SOURCES...) -> a program at the top of the installation folder, or in
# ExecutableEngine/ with ENGINE.
function(hb_program name)
  cmake_parse_arguments(P "ENGINE" "" "" ${ARGN})
  add_executable(${name} ${P_UNPARSED_ARGUMENTS})
  _hb_stamp(${name})
  if(P_ENGINE)
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${HB_ENGINE_DIR}
      BUILD_RPATH "$ORIGIN/.." INSTALL_RPATH "$ORIGIN/..")
  else()
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${HB_ROOT_DIR}
      BUILD_RPATH "$ORIGIN" INSTALL_RPATH "$ORIGIN")
  endif()
endfunction()

# hb_tool(name SOURCES...) -> a developers' tool in tools/ of the build folder, never installed.
function(hb_tool name)
  add_executable(${name} ${ARGN})
  _hb_stamp(${name})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tools)
endfunction()

# hb_data_file(source [ENGINE] [RENAME name]) copies a shipped data file into the installation folder.
function(hb_data_file src)
  cmake_parse_arguments(D "ENGINE" "RENAME" "" ${ARGN})
  get_filename_component(_abs ${src} ABSOLUTE)
  if(D_RENAME)
    set(_name ${D_RENAME})
  else()
    get_filename_component(_name ${src} NAME)
  endif()
  if(D_ENGINE)
    set(_dst ${HB_ENGINE_DIR}/${_name})
  else()
    set(_dst ${HB_ROOT_DIR}/${_name})
  endif()
  string(MAKE_C_IDENTIFIER "hbdata_${_name}" _tgt)
  add_custom_command(OUTPUT ${_dst} COMMAND ${CMAKE_COMMAND} -E copy ${_abs} ${_dst} DEPENDS ${_abs})
  add_custom_target(${_tgt} ALL DEPENDS ${_dst})
endfunction()

# hb_test(name [QT] [LABELS l...] [DEPENDS targets...] SOURCES...) builds a test program and runs it
# through tests/isolate.sh: HOME, TMPDIR and the XDG folders point at a fresh temporary folder,
# the offscreen platform is set, and the installation folder is built first.
function(hb_test name)
  cmake_parse_arguments(T "QT" "TIMEOUT" "LABELS;LIBS" ${ARGN})
  add_executable(${name} ${T_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE hb_defaults hb_testsupport ${T_LIBS})
  if(NOT T_QT)
    target_link_libraries(${name} PRIVATE GTest::gtest GTest::gtest_main GTest::gmock)
  else()
    target_link_libraries(${name} PRIVATE Qt6::Test)
  endif()
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${HB_TEST_BIN_DIR}
    BUILD_RPATH "${HB_ROOT_DIR}")
  add_test(NAME ${name} COMMAND ${PROJECT_SOURCE_DIR}/tests/isolate.sh $<TARGET_FILE:${name}>)
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  set_tests_properties(${name} PROPERTIES TIMEOUT ${T_TIMEOUT})
  if(T_LABELS)
    set_tests_properties(${name} PROPERTIES LABELS "${T_LABELS}")
  endif()
endfunction()

# hb_fully_static(target): the program is linked as a static PIE (C and C++ libraries, mbedTLS's
# crypto through hbcore, and whatever static archives the target names), so it runs on any x86-64
# Linux without this system or a particular C library installed. Sanitizer builds, whose run-time
# libraries are shared, link it the ordinary way with the same static archives.
function(hb_fully_static target)
  set_target_properties(${target} PROPERTIES HB_STATIC_MBEDCRYPTO ON HB_FULLY_STATIC ON
    POSITION_INDEPENDENT_CODE ON
    BUILD_RPATH "" INSTALL_RPATH "" SKIP_BUILD_RPATH ON)
  if(NOT HB_SANITIZE)
    target_link_options(${target} PRIVATE -static-pie)
  endif()
endfunction()
