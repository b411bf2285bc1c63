# Cross-builds for amd64: see debian.cmake.
set(SCHEDA_DEB_ARCH amd64)
include(${CMAKE_CURRENT_LIST_DIR}/debian.cmake)
