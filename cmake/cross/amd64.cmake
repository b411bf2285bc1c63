# Cross-builds for amd64: see debian.cmake.
set(SCHEDA_DEB_ARCH amd64)
# What readelf calls its programs' machine, and their byte order, which
# tests/cross.sh checks.
set(SCHEDA_MACHINE "X86-64|little")
include(${CMAKE_CURRENT_LIST_DIR}/debian.cmake)
