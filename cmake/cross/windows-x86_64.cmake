# Cross-builds for 64-bit Windows with Debian's mingw-w64 compiler (the
# package g++-mingw-w64-x86-64-posix), and runs what it builds under wine
# (wine64), in a prefix of the build's own.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
# GoogleTest, built from its sources for the tests, has C too.
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
# The program's version resource and manifest (app/scheda.rc.in).
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_CROSSCOMPILING_EMULATOR wine)
# wine's settings, for the command that the build writes for it (see
# app/CMakeLists.txt): a prefix in the build folder rather than the user's
# home, and none of wine's own messages.
set(SCHEDA_EMULATOR_ENVIRONMENT WINEPREFIX=${CMAKE_BINARY_DIR}/wine WINEDEBUG=-all)
# Every program, the release program and the tests alike, links
# everything but Windows' own DLLs in (-static): mingw-w64's run-time DLLs
# are on no user's Windows machine, nor where wine looks for them. Each is
# marked for Windows Vista (6.0) or later, not XP: Debian 12's mingw-w64
# imports GetTickCount64, which XP lacks (Debian 13's imports GetTickCount).
set(CMAKE_EXE_LINKER_FLAGS_INIT
    "-static -Wl,--major-subsystem-version,6,--minor-subsystem-version,0")
