# Prints each test that a ctest run skipped, with the reason it gave: the
# message of its GTEST_SKIP, for a GoogleTest case, or the last line of a
# script's output that reads "skipped: <reason>", which may follow what the
# script wrote on standard error. ctest itself shows only that a test was
# skipped. Until the run ends, its log is LastTest.log.tmp in FOLDER, or,
# as CMake 4 names it, LastTest.log.tmp and a few letters.
# Usage: cmake -DFOLDER=BUILD/Testing/Temporary -P skipped.cmake
file(GLOB logs "${FOLDER}/LastTest.log.tmp*")
if(NOT logs)
  message("skipped.cmake: ${FOLDER} holds no LastTest.log.tmp, so the "
          "reasons of this run's skips cannot be shown")
  return()
endif()
# A run that was stopped leaves its log behind: this run's is the newest.
set(newest 0)
foreach(candidate IN LISTS logs)
  file(TIMESTAMP "${candidate}" time "%s")
  if(time GREATER_EQUAL newest)
    set(newest ${time})
    set(log "${candidate}")
  endif()
endforeach()
file(READ "${log}" log)
# One block per test: its name, then its output up to "<end of output>".
set(skipped "")
string(FIND "${log}" "<end of output>" end)
while(end GREATER -1)
  string(SUBSTRING "${log}" 0 ${end} block)
  math(EXPR next "${end} + 15")
  string(SUBSTRING "${log}" ${next} -1 log)
  string(FIND "${log}" "<end of output>" end)
  # The log gives a skipped test as passed, but a failed one as failed:
  # a failed test that printed a skip of another is no skip.
  if(log MATCHES "^\n[^\n]*\n-+\nTest Failed"
     OR NOT block MATCHES "[0-9]+/[0-9]+ Test: ([^\n]+)\n")
    continue()
  endif()
  set(name "${CMAKE_MATCH_1}")
  # A test that runs others shows their skips too: only a test's own
  # counts. Each match sets CMAKE_MATCH_1 anew, so they are tried in turn.
  string(FIND "${block}" "[  SKIPPED ] ${name} (" own_skip)
  if(own_skip GREATER -1 AND block MATCHES ": Skipped\n([^\n]+)\n")
    set(reason "${CMAKE_MATCH_1}")
  elseif(block MATCHES "\nOutput:\n-+\n(.*)$")
    # A script skips as it ends, so its last "skipped: " line is its own.
    # The reason is found as a string, not a list, as it may hold a ";".
    set(output "\n${CMAKE_MATCH_1}")
    string(FIND "${output}" "\nskipped: " at REVERSE)
    if(at EQUAL -1)
      continue()
    endif()
    math(EXPR at "${at} + 10")
    string(SUBSTRING "${output}" ${at} -1 reason)
    string(FIND "${reason}" "\n" end)
    string(SUBSTRING "${reason}" 0 ${end} reason)
  else()
    continue()
  endif()
  string(APPEND skipped "  ${name}: ${reason}\n")
endwhile()
if(NOT skipped STREQUAL "")
  message("Skipped, and why:\n${skipped}")
endif()
