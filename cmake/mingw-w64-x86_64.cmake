# SPDX-License-Identifier: GPL-3.0-or-later
# Cross build for 64-bit Windows with Debian's mingw-w64 (package g++-mingw-w64-x86-64-posix). The one
# toolchain of every Windows build here: the logic alone, the static Qt and libwebp, and the whole app.
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DTARVELO_WITH_QT=OFF
# TARVELO_MINGW_PREFIX (optional) names a prefix of static libraries built for this target, searched as well
# as the mingw-w64 root. CMAKE_CROSSCOMPILING_EMULATOR defaults to running programs under Wine in a disposable
# home (scripts/run-under-wine.sh); give it empty to run nothing under Wine, as the libraries' own builds do.
# The posix threads variant gives std::thread and std::mutex; static linking leaves the programs needing
# no DLL beside the system's own.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(TARVELO_MINGW_TARGET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${TARVELO_MINGW_TARGET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TARVELO_MINGW_TARGET}-g++-posix)
set(CMAKE_RC_COMPILER ${TARVELO_MINGW_TARGET}-windres)

# try_compile projects load this file again: hand them the prefix.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES TARVELO_MINGW_PREFIX)
list(APPEND CMAKE_FIND_ROOT_PATH /usr/${TARVELO_MINGW_TARGET} ${TARVELO_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT -static)

if(NOT DEFINED CMAKE_CROSSCOMPILING_EMULATOR)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../scripts/run-under-wine.sh)
endif()
