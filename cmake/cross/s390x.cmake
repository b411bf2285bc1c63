# Cross-builds for s390x: see debian.cmake.
set(SCHEDA_DEB_ARCH s390x)
# What readelf calls its programs' machine, and their byte order, which
# tests/cross.sh checks.
set(SCHEDA_MACHINE "IBM S/390|big")
include(${CMAKE_CURRENT_LIST_DIR}/debian.cmake)
