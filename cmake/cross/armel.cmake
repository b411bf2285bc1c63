# Cross-builds for armel: see debian.cmake.
set(SCHEDA_DEB_ARCH armel)
include(${CMAKE_CURRENT_LIST_DIR}/debian.cmake)
