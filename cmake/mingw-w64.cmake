# Cross build for 64-bit Windows with Debian's MinGW-w64 (GCC 12):
#   cmake -S . -B build-windows -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake
# The programs are linked statically, so no DLL has to travel beside the
# .exe. Tests run under Wine, in a Wine prefix of the build's own
# (VELNA_WINEPREFIX, build-windows/wineprefix unless told otherwise), which
# the configure step creates once.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(velna_mingw x86_64-w64-mingw32)
# The posix thread model: GCC 12's win32 model has no std::thread or
# std::mutex, which the tests use. Its winpthread is linked in statically.
set(CMAKE_C_COMPILER ${velna_mingw}-gcc-posix)
set(CMAKE_CXX_COMPILER ${velna_mingw}-g++-posix)
set(CMAKE_RC_COMPILER ${velna_mingw}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${velna_mingw})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

if(NOT DEFINED VELNA_WINEPREFIX)
  set(VELNA_WINEPREFIX "${CMAKE_BINARY_DIR}/wineprefix" CACHE PATH
      "The Wine prefix the cross-built tests run in")
endif()
set(CMAKE_CROSSCOMPILING_EMULATOR
    env WINEPREFIX=${VELNA_WINEPREFIX} WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml= wine)
