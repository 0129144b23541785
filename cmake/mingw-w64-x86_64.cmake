# SPDX-License-Identifier: GPL-3.0-or-later
# Cross build for 64-bit Windows with Debian's mingw-w64 (package g++-mingw-w64-x86-64-posix):
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DTARVELO_BUILD_GUI=OFF
# The posix threads variant gives std::thread and std::mutex; static linking leaves the programs needing
# no DLL beside the system's own. Test programs run under Wine through run-under-wine.sh.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(TARVELO_MINGW_TARGET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${TARVELO_MINGW_TARGET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TARVELO_MINGW_TARGET}-g++-posix)
set(CMAKE_RC_COMPILER ${TARVELO_MINGW_TARGET}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${TARVELO_MINGW_TARGET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT -static)

set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/run-under-wine.sh)
