# Cross build for 64-bit Windows with Debian's mingw-w64 compilers:
#
#   cmake -S . -B build-windows -G Ninja \
#     -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/mingw-w64-x86_64.cmake \
#     -DQZ_WINDOWS_PYTHON=/path/to/python36 [-DCMAKE_PREFIX_PATH=<deps prefix>]
#
# The -posix compilers: their C++ library has std::thread and std::mutex
# (the win32 thread model's has not). QZ_WINDOWS_PYTHON names the Windows
# CPython install whose headers and import library the modules are built
# against; no interpreter needs to run. Libraries cross-built for the
# simulator and the tests (scripts/windows-deps.sh) are found through
# CMAKE_PREFIX_PATH. With wine installed, the tests run through it (in the
# prefix WINEPREFIX names, or wine's default).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)

set(QZ_MINGW_TRIPLE x86_64-w64-mingw32)
find_program(CMAKE_C_COMPILER NAMES ${QZ_MINGW_TRIPLE}-gcc-posix REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${QZ_MINGW_TRIPLE}-g++-posix REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${QZ_MINGW_TRIPLE}-windres)

# Headers and libraries come from the target's tree and the given prefixes
# only, never from the build machine's /usr; programs from the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${QZ_MINGW_TRIPLE} ${CMAKE_PREFIX_PATH})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
  find_program(QZ_WINE_PROGRAM wine)
  if(QZ_WINE_PROGRAM)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../wine-run.sh)
  endif()
endif()
