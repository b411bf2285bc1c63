# Cross-builds for armel: see debian.cmake.
set(SCHEDA_DEB_ARCH armel)
# What readelf calls its programs' machine, and their byte order, which
# tests/cross.sh checks.
set(SCHEDA_MACHINE "ARM|little")
include(${CMAKE_CURRENT_LIST_DIR}/debian.cmake)
