# Cross-builds for armhf: see debian.cmake.
set(SCHEDA_DEB_ARCH armhf)
include(${CMAKE_CURRENT_LIST_DIR}/debian.cmake)
