# Removes the coverage counts (.gcda files) below FOLDER, so that a report
# speaks of one test run only.
# Usage: cmake -DFOLDER=build/coverage -P ClearCoverage.cmake
file(GLOB_RECURSE counts "${FOLDER}/*.gcda")
if(counts)
  file(REMOVE ${counts})
endif()
