# Cross-builds for ppc64el: see debian.cmake.
set(SCHEDA_DEB_ARCH ppc64el)
# What readelf calls its programs' machine, and their byte order, which
# tests/cross.sh checks.
set(SCHEDA_MACHINE "PowerPC64|little")
include(${CMAKE_CURRENT_LIST_DIR}/debian.cmake)
