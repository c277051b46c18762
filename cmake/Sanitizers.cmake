# SPDX-License-Identifier: GPL-3.0-or-later
# Sanitizer and fuzzing builds; both apply to every target of the tree, so the libraries the
# programs and harnesses load are checked as much as the programs themselves.
#
#   -DHB_SANITIZE=ON  AddressSanitizer + UndefinedBehaviorSanitizer (g++ or clang): the whole
#                     project, tests included. Undefined behaviour stops the program like a
#                     memory error does, so a test run cannot pass over it.
#   -DHB_FUZZ=ON      libFuzzer harnesses of tests/fuzz (clang only; implies HB_SANITIZE): every
#                     target is compiled with the fuzzer's coverage counters. Build only what the
#                     harnesses need with the target hb_fuzzers.
# The presets "asan" and "fuzz" of CMakePresets.json set these up in build-asan and build-fuzz.

option(HB_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
option(HB_FUZZ "Build the libFuzzer harnesses of tests/fuzz (clang, sanitizers)" OFF)

if(HB_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "HB_FUZZ needs clang (libFuzzer): configure with "
      "-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ or the preset \"fuzz\"")
  endif()
  set(HB_SANITIZE ON CACHE BOOL "Build with AddressSanitizer and UndefinedBehaviorSanitizer" FORCE)
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

if(HB_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined
    -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()
