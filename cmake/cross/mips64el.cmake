# Cross-builds for mips64el: see debian.cmake.
set(SCHEDA_DEB_ARCH mips64el)
include(${CMAKE_CURRENT_LIST_DIR}/debian.cmake)
