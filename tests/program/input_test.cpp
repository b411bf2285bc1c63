#include <fcntl.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>

#include "tests/helpers.hpp"
#include "tests/process.hpp"
#include "tests/program/program.hpp"

// Standard input that cannot be read.

namespace {

// The reason the program gives for standard input closed at its start.
// Under wine the Windows C run-time, which gets no handle for it, calls it
// EINVAL; a write to a closed standard output is EBADF there too.
std::string closed_input() {
  return std::strerror(under_wine() ? EINVAL : EBADF);
}
// Standard input that cannot be read: the sample and the first prompt are
// out, the program says why and stops.
struct ReadCase {
  const char* label;
  Descriptor (*open_input)();
  std::string message;
};

void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.label; }

class ReadFailure : public ::testing::TestWithParam<ReadCase> {};

// The row's input; none where standard input is to be closed.
std::optional<Descriptor> input_of(const ReadCase& c) {
  if (c.open_input == nullptr) {
    return std::nullopt;
  }
  return c.open_input();
}

// The descriptor that gives the program `input`.
int given(const std::optional<Descriptor>& input) {
  return input ? input->get() : kClosed;
}

TEST_P(ReadFailure, StopsWithAMessageAndStatusOne) {
  const ReadCase& c = GetParam();
  const std::optional<Descriptor> in = input_of(c);
  const Outcome outcome = run(scheda_exe(), {.in = given(in)});
  EXPECT_PRED_FORMAT2(SameOutput, outcome.out, kBeforeTheName);
  EXPECT_PRED_FORMAT2(SameOutput, outcome.err, c.message);
  EXPECT_EQ(outcome.err_writes, 1U);
  EXPECT_EQ(outcome.ending.status, 1);
}

// The same with standard error in a named file, as `scheda < / 2> err.txt`
// gives it.
TEST_P(ReadFailure, IsToldInANamedFile) {
  const ReadCase& c = GetParam();
  const std::optional<Descriptor> in = input_of(c);
  const NamedFile errors("errors.txt");
  Outcome outcome;
  {
    const Descriptor err =
        open_file(errors.path(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    outcome = run(scheda_exe(), {.in = given(in), .err = err.get()});
  }
  EXPECT_PRED_FORMAT2(SameOutput, outcome.out, kBeforeTheName);
  EXPECT_PRED_FORMAT2(SameOutput, errors.contents(), c.message);
  EXPECT_EQ(outcome.ending.status, 1);
}

// A regular file that cannot be read, as on a failing disk: the failed
// read takes nothing, and the next reader finds the file where it was.
TEST(ReadFailure, OfAFileLeavesItWhereItWas) {
  if (!allocations_of("")) {
    GTEST_SKIP() << kFaultsNotLoaded;
  }
  const std::string input = "abc 17 1.72\nrest\n";
  const Descriptor in = temporary_file(input);
  const Outcome outcome = run(
      scheda_exe(),
      {.in = in.get(), .environment = with_faults({"SCHEDA_FAIL_READS=1"})});
  EXPECT_PRED_FORMAT2(SameOutput, outcome.out, kBeforeTheName);
  EXPECT_PRED_FORMAT2(SameOutput, outcome.err,
                      "scheda: read error: Input/output error\n");
  EXPECT_EQ(outcome.ending.status, 1);
  EXPECT_PRED_FORMAT2(SameOutput, rest_of(in.get()), input);
}

// An empty pipe whose writer is still there: a non-blocking read of it
// fails at once instead of waiting. The writer is left open on purpose
// until the test ends.
Descriptor empty_non_blocking_pipe() {
  static Pipe pipe = make_pipe();
  // NOLINTNEXTLINE(cppcoreguidelines-pro-type-vararg)
  ::fcntl(pipe.read.get(), F_SETFL, O_NONBLOCK);
  // NOLINTNEXTLINE(cppcoreguidelines-pro-type-vararg)
  return Descriptor(::fcntl(pipe.read.get(), F_DUPFD_CLOEXEC, 0));
}

// The same at a terminal left in non-blocking mode, as a program that
// ended without setting it back can leave a user's terminal: with nothing
// typed, the read fails at once. The user's side stays open until the test
// ends.
Descriptor non_blocking_terminal() {
  static std::optional<Terminal> terminal = make_terminal(TerminalMode::kLine);
  if (!terminal) {
    throw std::runtime_error("no pseudo-terminal can be made here");
  }
  // NOLINTNEXTLINE(cppcoreguidelines-pro-type-vararg)
  ::fcntl(terminal->program.get(), F_SETFL, O_NONBLOCK);
  // NOLINTNEXTLINE(cppcoreguidelines-pro-type-vararg)
  return Descriptor(::fcntl(terminal->program.get(), F_DUPFD_CLOEXEC, 0));
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, ReadFailure,
    ::testing::Values(
        ReadCase{"a_folder", [] { return open_file("/", O_RDONLY); },
                 "scheda: read error: Is a directory\n"},
        ReadCase{"an_empty_non_blocking_pipe", empty_non_blocking_pipe,
                 "scheda: read error: Resource temporarily unavailable\n"},
        ReadCase{"a_non_blocking_terminal", non_blocking_terminal,
                 "scheda: read error: Resource temporarily unavailable\n"},
        // Closed at the start, as `scheda <&-` leaves it.
        ReadCase{"closed", nullptr,
                 "scheda: read error: " + closed_input() + "\n"}),
    ByLabel());

}  // namespace
