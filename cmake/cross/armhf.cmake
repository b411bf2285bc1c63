# Cross-builds for armhf: see debian.cmake.
set(SCHEDA_DEB_ARCH armhf)
# What readelf calls its programs' machine, and their byte order, which
# tests/cross.sh checks.
set(SCHEDA_MACHINE "ARM|little")
include(${CMAKE_CURRENT_LIST_DIR}/debian.cmake)
