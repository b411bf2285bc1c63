# Cross-builds for i386: see debian.cmake.
set(SCHEDA_DEB_ARCH i386)
include(${CMAKE_CURRENT_LIST_DIR}/debian.cmake)
