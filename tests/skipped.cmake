# Prints each test that a ctest run skipped, with the reason it gave: the
# message of its GTEST_SKIP, for a GoogleTest case, or the first line of a
# script's output, "skipped: <reason>". ctest itself shows only that a test
# was skipped. Until the run ends, its log is
# Testing/Temporary/LastTest.log.tmp.
# Usage: cmake -DLOG=Testing/Temporary/LastTest.log.tmp -P skipped.cmake
if(NOT EXISTS "${LOG}")
  return()
endif()
file(READ "${LOG}" log)
# One block per test: its name, then its output up to "<end of output>".
set(skipped "")
string(FIND "${log}" "<end of output>" end)
while(end GREATER -1)
  string(SUBSTRING "${log}" 0 ${end} block)
  math(EXPR next "${end} + 15")
  string(SUBSTRING "${log}" ${next} -1 log)
  string(FIND "${log}" "<end of output>" end)
  if(NOT block MATCHES "[0-9]+/[0-9]+ Test: ([^\n]+)\n")
    continue()
  endif()
  set(name "${CMAKE_MATCH_1}")
  # A test that runs others shows their skips too: only a test's own
  # counts. Each match sets CMAKE_MATCH_1 anew, so they are tried in turn.
  string(FIND "${block}" "[  SKIPPED ] ${name} (" own_skip)
  if(own_skip GREATER -1 AND block MATCHES ": Skipped\n([^\n]+)\n")
  elseif(block MATCHES "Output:\n-+\nskipped: ([^\n]+)")
  else()
    continue()
  endif()
  string(APPEND skipped "  ${name}: ${CMAKE_MATCH_1}\n")
endwhile()
if(NOT skipped STREQUAL "")
  message("Skipped, and why:\n${skipped}")
endif()
