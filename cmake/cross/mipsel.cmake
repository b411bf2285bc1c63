# Cross-builds for mipsel: see debian.cmake.
set(SCHEDA_DEB_ARCH mipsel)
# What readelf calls its programs' machine, and their byte order, which
# tests/cross.sh checks.
set(SCHEDA_MACHINE "MIPS R3000|little")
include(${CMAKE_CURRENT_LIST_DIR}/debian.cmake)
