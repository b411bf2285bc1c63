# Cross-builds for s390x: see debian.cmake.
set(SCHEDA_DEB_ARCH s390x)
include(${CMAKE_CURRENT_LIST_DIR}/debian.cmake)
