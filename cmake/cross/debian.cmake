# Cross-builds for the Debian architecture SCHEDA_DEB_ARCH with Debian's
# cross compiler for it (the package g++-<GNU type>, e.g.
# g++-aarch64-linux-gnu), and runs what it builds under qemu-user
# (Debian's qemu-user: its emulators are named qemu-<processor> on Debian
# 12, 13 and unstable alike, while unstable has no qemu-user-static), with the target's C library from the cross package.
# The toolchain file of each architecture, beside this one, sets two values
# and includes this file: SCHEDA_DEB_ARCH, and SCHEDA_MACHINE, what readelf
# calls the machine of its programs and their byte order, which
# tests/cross.sh checks.
execute_process(COMMAND dpkg-architecture -a${SCHEDA_DEB_ARCH} -l
                OUTPUT_VARIABLE scheda_target ERROR_QUIET
                COMMAND_ERROR_IS_FATAL ANY)
string(REGEX MATCH "DEB_HOST_GNU_TYPE=([^\n]+)" _ "${scheda_target}")
set(scheda_gnu_type ${CMAKE_MATCH_1})
string(REGEX MATCH "DEB_HOST_GNU_CPU=([^\n]+)" _ "${scheda_target}")
set(scheda_gnu_cpu ${CMAKE_MATCH_1})

set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${scheda_gnu_cpu})
set(CMAKE_CXX_COMPILER ${scheda_gnu_type}-g++)
# GoogleTest, built from its sources for the tests, has C too.
set(CMAKE_C_COMPILER ${scheda_gnu_type}-gcc)
set(CMAKE_FIND_ROOT_PATH /usr/${scheda_gnu_type})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# qemu names two of the processors otherwise than GNU does.
set(scheda_qemu_cpu ${scheda_gnu_cpu})
if(scheda_gnu_cpu MATCHES "^i[3-6]86$")
  set(scheda_qemu_cpu i386)
elseif(scheda_gnu_cpu STREQUAL "powerpc64le")
  set(scheda_qemu_cpu ppc64le)
endif()
set(CMAKE_CROSSCOMPILING_EMULATOR
    qemu-${scheda_qemu_cpu} -L /usr/${scheda_gnu_type})
