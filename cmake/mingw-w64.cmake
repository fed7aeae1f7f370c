# Cross-compiling for 64-bit Windows with Debian's MinGW-w64, whose posix
# flavour has the C++ thread support the engine uses. The test programs run
# under Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(kestrix_mingw x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${kestrix_mingw}-gcc-posix)
set(CMAKE_CXX_COMPILER ${kestrix_mingw}-g++-posix)
set(CMAKE_RC_COMPILER ${kestrix_mingw}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${kestrix_mingw})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
# Also as named: wxWidgets, built by scripts/build-windows.sh, lies outside
# the compiler's tree, and FindwxWidgets looks for its headers and
# libraries there.
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
find_program(KESTRIX_WINE NAMES wine64 wine PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
set(CMAKE_CROSSCOMPILING_EMULATOR ${KESTRIX_WINE})
