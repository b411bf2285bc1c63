#include <fcntl.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <ostream>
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
  EXPECT_PRED_FORMAT2(SameBytes, outcome.out, kBeforeTheName);
  EXPECT_PRED_FORMAT2(SameBytes, outcome.err, c.message);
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
  EXPECT_PRED_FORMAT2(SameBytes, outcome.out, kBeforeTheName);
  EXPECT_PRED_FORMAT2(SameBytes, errors.contents(), c.message);
  EXPECT_EQ(outcome.ending.status, 1);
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

INSTANTIATE_TEST_SUITE_P(
    Inputs, ReadFailure,
    ::testing::Values(
        ReadCase{"a_folder", [] { return open_file("/", O_RDONLY); },
                 "scheda: read error: Is a directory\n"},
        ReadCase{"an_empty_non_blocking_pipe", empty_non_blocking_pipe,
                 "scheda: read error: Resource temporarily unavailable\n"},
        // Closed at the start, as `scheda <&-` leaves it.
        ReadCase{"closed", nullptr,
                 "scheda: read error: " + closed_input() + "\n"}),
    ByLabel());

}  // namespace
