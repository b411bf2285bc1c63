# Cross-builds for i386: see debian.cmake.
set(SCHEDA_DEB_ARCH i386)
# What readelf calls its programs' machine, and their byte order, which
# tests/cross.sh checks.
set(SCHEDA_MACHINE "Intel 80386|little")
include(${CMAKE_CURRENT_LIST_DIR}/debian.cmake)
