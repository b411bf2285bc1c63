# Cross-builds for arm64: see debian.cmake.
set(SCHEDA_DEB_ARCH arm64)
# What readelf calls its programs' machine, and their byte order, which
# tests/cross.sh checks.
set(SCHEDA_MACHINE "AArch64|little")
include(${CMAKE_CURRENT_LIST_DIR}/debian.cmake)
