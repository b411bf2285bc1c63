#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "tests/helpers.hpp"
#include "tests/process.hpp"
#include "tests/program/program.hpp"

// Arguments of every kind, which change nothing.

namespace {

// Arguments of every kind change nothing: the program has no options, no
// --version, and reads no file that an argument names.
struct ArgumentsCase {
  const char* label;
  std::vector<std::string> arguments;
};

void PrintTo(const ArgumentsCase& c, std::ostream* os) {
  *os << c.label << ":";
  for (const std::string& argument : c.arguments) {
    *os << " " << printable(argument);
  }
}

class Arguments : public ::testing::TestWithParam<ArgumentsCase> {};

TEST_P(Arguments, ChangeNothing) {
  const ArgumentsCase& c = GetParam();
  // A file that an argument may name, holding other answers.
  const NamedFile answers("other_answers.txt");
  answers.write("zzz 99 9.5\n");
  std::vector<std::string> arguments;
  arguments.reserve(c.arguments.size());
  for (const std::string& argument : c.arguments) {
    arguments.push_back(argument == "FILE" ? answers.path() : argument);
  }
  const Outcome outcome =
      run_scheda("abc 17 1.72", {.arguments = std::move(arguments)});
  EXPECT_PRED_FORMAT2(SameOutput, outcome.out, kTypedRun);
  EXPECT_PRED_FORMAT2(SameOutput, outcome.err, "");
  EXPECT_EQ(outcome.ending.status, 0);
}

// The long argument fits in the 32767 characters of a Windows command
// line.
INSTANTIATE_TEST_SUITE_P(
    Kinds, Arguments,
    ::testing::Values(
        ArgumentsCase{"version", {"--version"}},
        ArgumentsCase{"help", {"--help"}}, ArgumentsCase{"short_help", {"-h"}},
        ArgumentsCase{"unknown_option", {"-x"}},
        ArgumentsCase{"end_of_options", {"--"}},
        ArgumentsCase{"standard_input", {"-"}},
        ArgumentsCase{"a_file_of_answers", {"FILE"}},
        ArgumentsCase{"a_file_after_the_end_of_options", {"--", "FILE"}},
        ArgumentsCase{"a_missing_file", {"/nonexistent/file"}},
        ArgumentsCase{"empty", {""}},
        ArgumentsCase{"long", {repeated("a", 30000)}},
        ArgumentsCase{"answers", {"xyz", "42", "2.5"}},
        ArgumentsCase{"options_and_a_word", {"--help", "-x", "file"}}),
    ByLabel());

}  // namespace
