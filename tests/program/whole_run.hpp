#ifndef SCHEDA_TESTS_PROGRAM_WHOLE_RUN_HPP
#define SCHEDA_TESTS_PROGRAM_WHOLE_RUN_HPP

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "tests/program/program.hpp"

// One run: the bytes on standard input, a regular file, the four student
// lines expected, and what the next reader of the same open file must
// still get: every byte the reads did not take. Its tables are in sources
// of their own, so that a new row rebuilds one table alone.
struct RunCase {
  const char* label;
  SharedBytes input;
  SharedBytes student;
  SharedBytes rest;
};

void PrintTo(const RunCase& c, std::ostream* os);

class WholeRun : public ::testing::TestWithParam<RunCase> {};

#endif  // SCHEDA_TESTS_PROGRAM_WHOLE_RUN_HPP
