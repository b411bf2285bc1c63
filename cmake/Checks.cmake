# How the project adds a check that needs a tool: where the tool is missing
# the check is still listed, and ctest reports it skipped, saying why.

# Adds the test `name`, which runs COMMAND and needs the program found in
# the variable `tool`, named as the program is, with _ for -
# (SCHEDA_CLANG_FORMAT_19 for clang-format-19); with QUIET, any output of
# it fails the test. Where the tool is missing, it skips as
# tests/prelude.sh's skip does.
function(scheda_add_tool_test name tool)
  cmake_parse_arguments(PARSE_ARGV 2 test "QUIET" "" "COMMAND")
  if(${tool})
    add_test(NAME ${name} COMMAND ${test_COMMAND})
    if(test_QUIET)
      set_tests_properties(${name} PROPERTIES FAIL_REGULAR_EXPRESSION ".")
    endif()
  else()
    string(REGEX REPLACE "^SCHEDA_" "" missing "${tool}")
    string(TOLOWER "${missing}" missing)
    string(REPLACE "_" "-" missing "${missing}")
    add_test(NAME ${name} COMMAND bash -c
             "echo 'skipped: ${missing} is not installed'; exit 77")
  endif()
  set_tests_properties(${name} PROPERTIES SKIP_RETURN_CODE 77)
endfunction()
