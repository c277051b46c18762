# SPDX-License-Identifier: GPL-3.0-or-later
# libhbzipcomponents.so: TUnzipFile and TZipFile, the components that load the zip libraries at
# run time. Included by common/CMakeLists.txt.
hb_shared_library(hbzipcomponents
  ${CMAKE_CURRENT_LIST_DIR}/unzipfile.cpp ${CMAKE_CURRENT_LIST_DIR}/unzipfile.h
  ${CMAKE_CURRENT_LIST_DIR}/zipfile.cpp ${CMAKE_CURRENT_LIST_DIR}/zipfile.h
  ${CMAKE_CURRENT_LIST_DIR}/zipitems.cpp ${CMAKE_CURRENT_LIST_DIR}/zipitems.h
  ${CMAKE_CURRENT_LIST_DIR}/zipmessagebox.cpp ${CMAKE_CURRENT_LIST_DIR}/zipmessagebox.h)
target_link_libraries(hbzipcomponents PUBLIC hbplatform Qt6::Core PRIVATE ${CMAKE_DL_LIBS})
# The libraries are loaded at run time; building the components builds them too.
add_dependencies(hbzipcomponents hbunzip32 hbzip32)
