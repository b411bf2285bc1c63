#include <fcntl.h>
#include <sys/resource.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstring>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "tests/helpers.hpp"
#include "tests/process.hpp"
#include "tests/program/program.hpp"

// Standard output that fills, closes, refuses or loses what is written.

namespace {

// Runs the program with its output in a regular file, where a file-size
// limit holds, and gives what the file holds as the output.
Outcome run_to_file(Launch launch) {
  const Descriptor out = temporary_file();
  launch.out = out.get();
  Outcome outcome = run(scheda_exe(), launch);
  outcome.out = contents_of(out.get());
  return outcome;
}
// The environment of a run under a file-size limit. The coverage
// run-time would write its counts cut short there, and every later run
// would fail to merge them, so in that build they go elsewhere and are
// lost.
std::vector<std::string> under_size_limit() {
#if defined(SCHEDA_COVERAGE)
  return environment_with(
      {"GCOV_PREFIX=" + ::testing::TempDir() + "scheda_cut_counts"});
#else
  return {};
#endif
}

// The reason the program gives for a write past its file size limit. A
// Windows program under wine hears of it as a device failure, which its C
// run-time, knowing no such limit, calls EINVAL.
std::string file_too_large() {
  return std::strerror(under_wine() ? EINVAL : EFBIG);
}
// Standard output is a regular file that can grow only to `room` bytes,
// with SIGXFSZ ignored, so the write fails at that exact byte of the ten lines:
// in the sample, at a prompt, or in the student, whose lines go out last, and
// with a name that fills the program's output buffer or outgrows it. The input
// is the name, "17 1.72" and a line more. Output goes out when the program is
// about to read, and what it read by then is gone from the input; the rest
// stays for the next reader.
struct WriteCase {
  const char* label;
  std::string nome;
  rlim_t room;
  std::string_view rest;
};

void PrintTo(const WriteCase& c, std::ostream* os) {
  *os << c.label << " with a name of " << c.nome.size()
      << " bytes and room for " << c.room << " bytes";
}

class WriteFailure : public ::testing::TestWithParam<WriteCase> {};

TEST_P(WriteFailure, StopsWithAMessageAndStatusOne) {
  const WriteCase& c = GetParam();
  const Descriptor in = temporary_file(c.nome + " 17 1.72\nrest\n");
  const Outcome outcome = run_to_file({.in = in.get(),
                                       .file_size_limit = c.room,
                                       .sigxfsz_ignored = true,
                                       .environment = under_size_limit()});
  const std::string ten_lines = std::string(kOpening) + student_named(c.nome);
  EXPECT_PRED_FORMAT2(SameOutput, outcome.out, ten_lines.substr(0, c.room));
  EXPECT_PRED_FORMAT2(SameOutput, outcome.err,
                      "scheda: write error: " + file_too_large() + "\n");
  EXPECT_EQ(outcome.err_writes, 1U);
  EXPECT_EQ(outcome.ending.status, 1);
  EXPECT_PRED_FORMAT2(SameOutput, rest_of(in.get()), c.rest);
}

INSTANTIATE_TEST_SUITE_P(
    Points, WriteFailure,
    ::testing::Values(
        WriteCase{"no_room", "abc", 0, "abc 17 1.72\nrest\n"},
        WriteCase{"in_the_sample", "abc", 10, "abc 17 1.72\nrest\n"},
        WriteCase{"in_the_first_prompt", "abc", 19, "abc 17 1.72\nrest\n"},
        WriteCase{"at_the_second_prompt", "abc", 20, " 17 1.72\nrest\n"},
        WriteCase{"in_the_third_prompt", "abc", 28, " 1.72\nrest\n"},
        WriteCase{"in_the_student", "abc", 40, "\nrest\n"},
        WriteCase{"at_the_last_byte", "abc", kTypedRun.size() - 1, "\nrest\n"},
        WriteCase{"name_filling_the_buffer", repeated("n", kBuffer), 40,
                  "\nrest\n"},
        WriteCase{"name_outgrowing_the_buffer", repeated("n", kBuffer + 1), 40,
                  "\nrest\n"}),
    ByLabel());

constexpr std::string_view kNoSpace =
    "scheda: write error: No space left on device\n";

// Where standard output goes in a row of the OutputEnd table.
enum class OutputTo {
  // A pipe that the test reads.
  kCaptured,
  // A regular file that can grow only to the row's `room` bytes.
  kLimitedFile,
  // /dev/full, where every write fails with ENOSPC.
  kFullDevice,
  // Closed at the start, as `scheda >&-` leaves it.
  kClosed,
  // A pipe whose reader has gone.
  kPipeNobodyReads,
};

// An output that takes all of a run, refuses it, or ends it: where the
// output goes (`to`, with `room` for a limited file), what the run is given
// (`input`, SIGXFSZ or SIGPIPE ignored, writes interrupted by the fault
// library), and how it ends: what the output got, where the row says, the
// message on standard error, in one write, the status, or the signal that
// ended the run, and, where the row says, what the run left of its input.
struct EndCase {
  const char* label;
  OutputTo to = OutputTo::kCaptured;
  std::string_view input = "abc 17 1.72";
  rlim_t room = RLIM_INFINITY;
  bool sigxfsz_ignored = false;
  bool sigpipe_ignored = false;
  bool writes_interrupted = false;
  std::optional<std::string_view> out{};
  std::string_view err;
  int status = -1;
  int signal = 0;
  std::optional<std::string_view> rest{};
};

void PrintTo(const EndCase& c, std::ostream* os) {
  *os << c.label << " on " << printable(c.input);
}

class OutputEnd : public ::testing::TestWithParam<EndCase> {};

TEST_P(OutputEnd, EndsTheRunAsItShould) {
  const EndCase& c = GetParam();
  if (c.writes_interrupted && !allocations_of("")) {
    GTEST_SKIP() << kFaultsNotLoaded;
  }
  const Descriptor in = temporary_file(c.input);
  Launch launch{.in = in.get(),
                .sigxfsz_ignored = c.sigxfsz_ignored,
                .sigpipe_ignored = c.sigpipe_ignored};
  if (c.writes_interrupted) {
    launch.environment = with_faults({"SCHEDA_INTERRUPT_WRITES=1"});
  }
  Outcome outcome;
  switch (c.to) {
    case OutputTo::kCaptured:
      outcome = run(scheda_exe(), launch);
      break;
    case OutputTo::kLimitedFile:
      launch.file_size_limit = c.room;
      launch.environment = under_size_limit();
      outcome = run_to_file(launch);
      break;
    case OutputTo::kFullDevice: {
      const Descriptor full = open_file("/dev/full", O_WRONLY);
      launch.out = full.get();
      outcome = run(scheda_exe(), launch);
      break;
    }
    case OutputTo::kClosed:
      launch.out = kClosed;
      outcome = run(scheda_exe(), launch);
      break;
    case OutputTo::kPipeNobodyReads: {
      Pipe nobody = make_pipe();
      nobody.read.close();
      launch.out = nobody.write.get();
      outcome = run(scheda_exe(), launch);
      break;
    }
  }
  if (c.out) {
    EXPECT_PRED_FORMAT2(SameOutput, outcome.out, *c.out);
  }
  EXPECT_PRED_FORMAT2(SameOutput, outcome.err, c.err);
  if (!c.err.empty()) {
    EXPECT_EQ(outcome.err_writes, 1U);
  }
  EXPECT_EQ(outcome.ending.signal, c.signal);
  if (c.signal == 0) {
    EXPECT_EQ(outcome.ending.status, c.status);
  }
  if (c.rest) {
    EXPECT_PRED_FORMAT2(SameOutput, rest_of(in.get()), *c.rest);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Outputs, OutputEnd,
    ::testing::Values(EndCase{.label = "room_for_everything_is_no_failure",
                              .to = OutputTo::kLimitedFile,
                              .room = kTypedRun.size(),
                              .sigxfsz_ignored = true,
                              .out = kTypedRun,
                              .err = "",
                              .status = 0},
                      EndCase{.label = "full_device",
                              .to = OutputTo::kFullDevice,
                              .err = kNoSpace,
                              .status = 1},
                      EndCase{
                          .label = "closed_standard_output",
                          .to = OutputTo::kClosed,
                          .err = "scheda: write error: Bad file descriptor\n",
                          .status = 1},
                      // A write(2) that a signal interrupts before it takes
                      // anything is made again, and the run goes through.
                      EndCase{.label = "interrupted_write_is_made_again",
                              .writes_interrupted = true,
                              .out = kTypedRun,
                              .err = "",
                              .status = 0},
                      // Like other Unix tools, the program ends quietly by
                      // SIGPIPE when nobody reads its output any more.
                      EndCase{.label = "closed_pipe_ends_by_sigpipe",
                              .to = OutputTo::kPipeNobodyReads,
                              .err = "",
                              .signal = SIGPIPE},
                      // Where SIGPIPE is ignored, a closed pipe is a write
                      // error like any other.
                      EndCase{.label = "closed_pipe_with_sigpipe_ignored",
                              .to = OutputTo::kPipeNobodyReads,
                              .sigpipe_ignored = true,
                              .err = "scheda: write error: Broken pipe\n",
                              .status = 1},
                      // As with other tools, a write past the file-size limit
                      // (`ulimit -f`) ends the program by SIGXFSZ, and what it
                      // read ahead is not given back; where SIGXFSZ is ignored,
                      // it is a write error (the WriteFailure table).
                      EndCase{.label = "file_size_limit_ends_by_sigxfsz",
                              .to = OutputTo::kLimitedFile,
                              .input = "abc 17 1.72\nrest\n",
                              .room = kBeforeTheName.size(),
                              .out = kBeforeTheName,
                              .err = "",
                              .signal = SIGXFSZ,
                              .rest = ""}),
    ByLabel());

// The message goes to standard error whatever it is: here a named file, as
// `scheda > /dev/full 2> errors.txt` gives it.
TEST(WriteFailure, FullDeviceToldInANamedFile) {
  const Descriptor full = open_file("/dev/full", O_WRONLY);
  const NamedFile errors("errors.txt");
  Outcome outcome;
  {
    const Descriptor err =
        open_file(errors.path(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    outcome = run_scheda("abc 17 1.72", {.out = full.get(), .err = err.get()});
  }
  EXPECT_PRED_FORMAT2(SameOutput, errors.contents(),
                      "scheda: write error: No space left on device\n");
  EXPECT_EQ(outcome.ending.status, 1);
}

// A non-blocking pipe as standard output, which its reader does not empty
// while the program runs: a write that would wait fails with EAGAIN
// instead, and that is a write error like any other, after a part of the
// ten lines. The long name outgrows the pipe.
TEST(WriteFailure, NonBlockingOutputThatFills) {
  const std::string nome(200000, 'n');
  Pipe slow = make_pipe();
  // NOLINTNEXTLINE(cppcoreguidelines-pro-type-vararg)
  ASSERT_EQ(::fcntl(slow.write.get(), F_SETFL, O_NONBLOCK), 0);
  const Outcome outcome =
      run_scheda(nome + " 17 1.72", {.out = slow.write.get()});
  slow.write.close();
  const std::string shown = read_up_to(slow.read.get(), std::string::npos);
  EXPECT_PRED_FORMAT2(
      SameBytes, outcome.err,
      "scheda: write error: Resource temporarily unavailable\n");
  EXPECT_EQ(outcome.err_writes, 1U);
  EXPECT_EQ(outcome.ending.status, 1);
  const std::string ten_lines = std::string(kOpening) + student_named(nome);
  EXPECT_LT(shown.size(), ten_lines.size());
  EXPECT_PRED_FORMAT2(SameOutput, shown, ten_lines.substr(0, shown.size()));
}

// Output that the system loses or refuses: a close(2) that fails, as some
// file systems report a lost write only there; a write(2) that takes
// nothing, which retried would spin for ever; and a write of a full buffer
// or more that fails when smaller ones went through, with a name that
// fills the program's output buffer or outgrows it. Each is a write error,
// told with the system's reason, and status 1, after the first `shown`
// bytes of the ten lines.
struct FaultCase {
  const char* label;
  OutputFault fault;
  std::string nome;
  std::size_t shown;
  std::string_view message;
};

void PrintTo(const FaultCase& c, std::ostream* os) {
  *os << c.label << " with a name of " << c.nome.size() << " bytes";
}

class OutputLost : public ::testing::TestWithParam<FaultCase> {};

TEST_P(OutputLost, IsAWriteError) {
  const FaultCase& c = GetParam();
  const Outcome outcome =
      run_scheda(c.nome + " 17 1.72", {.output_fault = c.fault});
  if (outcome.ending.exec_error != 0) {
    GTEST_SKIP() << "no seccomp filter can be set here: "
                 << std::strerror(outcome.ending.exec_error);
  }
  const std::string ten_lines = std::string(kOpening) + student_named(c.nome);
  EXPECT_PRED_FORMAT2(SameOutput, outcome.out, ten_lines.substr(0, c.shown));
  EXPECT_PRED_FORMAT2(SameOutput, outcome.err, c.message);
  EXPECT_EQ(outcome.err_writes, 1U);
  EXPECT_EQ(outcome.ending.status, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, OutputLost,
    ::testing::Values(
        FaultCase{"close_fails", OutputFault::kCloseFails, "abc",
                  kTypedRun.size(),
                  "scheda: write error: Input/output error\n"},
        FaultCase{"write_takes_nothing", OutputFault::kWriteTakesNothing, "abc",
                  0, kNoSpace},
        FaultCase{"large_write_fails_name_filling_the_buffer",
                  OutputFault::kLargeWriteFails, repeated("n", kBuffer),
                  kOpening.size(), kNoSpace},
        FaultCase{"large_write_fails_name_outgrowing_the_buffer",
                  OutputFault::kLargeWriteFails, repeated("n", kBuffer + 1),
                  kOpening.size(), kNoSpace}),
    ByLabel());

}  // namespace
