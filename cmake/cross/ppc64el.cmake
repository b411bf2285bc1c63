# Cross-builds for ppc64el: see debian.cmake.
set(SCHEDA_DEB_ARCH ppc64el)
include(${CMAKE_CURRENT_LIST_DIR}/debian.cmake)
