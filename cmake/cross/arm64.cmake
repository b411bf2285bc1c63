# Cross-builds for arm64: see debian.cmake.
set(SCHEDA_DEB_ARCH arm64)
include(${CMAKE_CURRENT_LIST_DIR}/debian.cmake)
