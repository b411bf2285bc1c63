#include <fcntl.h>
#include <sys/resource.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstring>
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

TEST(WriteFailure, RoomForEverythingIsNoFailure) {
  const Descriptor in = temporary_file("abc 17 1.72");
  const Outcome outcome = run_to_file({.in = in.get(),
                                       .file_size_limit = kTypedRun.size(),
                                       .sigxfsz_ignored = true,
                                       .environment = under_size_limit()});
  EXPECT_PRED_FORMAT2(SameOutput, outcome.out, kTypedRun);
  EXPECT_EQ(outcome.err, "");
  EXPECT_EQ(outcome.ending.status, 0);
}

TEST(WriteFailure, FullDevice) {
  const Descriptor full = open_file("/dev/full", O_WRONLY);
  const Outcome outcome = run_scheda("abc 17 1.72", {.out = full.get()});
  EXPECT_EQ(outcome.err, "scheda: write error: No space left on device\n");
  EXPECT_EQ(outcome.err_writes, 1U);
  EXPECT_EQ(outcome.ending.status, 1);
}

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

// Standard output closed at the start, as `scheda >&-` leaves it.
TEST(WriteFailure, ClosedStandardOutput) {
  const Outcome outcome = run_scheda("abc 17 1.72", {.out = kClosed});
  EXPECT_PRED_FORMAT2(SameOutput, outcome.err,
                      "scheda: write error: Bad file descriptor\n");
  EXPECT_EQ(outcome.err_writes, 1U);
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

constexpr std::string_view kNoSpace =
    "scheda: write error: No space left on device\n";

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

// A write(2) that a signal interrupts before it takes anything is made
// again, and the run goes through.
TEST(WriteFailure, InterruptedWriteIsMadeAgain) {
  if (!allocations_of("")) {
    GTEST_SKIP() << kFaultsNotLoaded;
  }
  const Outcome outcome =
      run_scheda("abc 17 1.72",
                 {.environment = with_faults({"SCHEDA_INTERRUPT_WRITES=1"})});
  EXPECT_PRED_FORMAT2(SameOutput, outcome.out, kTypedRun);
  EXPECT_PRED_FORMAT2(SameOutput, outcome.err, "");
  EXPECT_EQ(outcome.ending.status, 0);
}

// Like other Unix tools, the program ends quietly by SIGPIPE when nobody
// reads its output any more.
TEST(WriteFailure, ClosedPipeEndsBySigpipe) {
  Pipe nobody = make_pipe();
  nobody.read.close();
  const Outcome outcome =
      run_scheda("abc 17 1.72", {.out = nobody.write.get()});
  EXPECT_EQ(outcome.ending.signal, SIGPIPE);
  EXPECT_EQ(outcome.err, "");
}

// As with other tools, a write past the file-size limit (`ulimit -f`) ends
// the program by SIGXFSZ, and what it read ahead is not given back; where
// SIGXFSZ is ignored, it is a write error (the WriteFailure table).
TEST(WriteFailure, FileSizeLimitEndsBySigxfsz) {
  const Descriptor in = temporary_file("abc 17 1.72\nrest\n");
  const Outcome outcome = run_to_file({.in = in.get(),
                                       .file_size_limit = kBeforeTheName.size(),
                                       .environment = under_size_limit()});
  EXPECT_EQ(outcome.ending.signal, SIGXFSZ);
  EXPECT_PRED_FORMAT2(SameOutput, outcome.out, kBeforeTheName);
  EXPECT_PRED_FORMAT2(SameOutput, outcome.err, "");
  EXPECT_PRED_FORMAT2(SameOutput, rest_of(in.get()), "");
}

// Where SIGPIPE is ignored, a closed pipe is a write error like any other.
TEST(WriteFailure, ClosedPipeWithSigpipeIgnored) {
  Pipe nobody = make_pipe();
  nobody.read.close();
  const Outcome outcome = run_scheda(
      "abc 17 1.72", {.out = nobody.write.get(), .sigpipe_ignored = true});
  EXPECT_PRED_FORMAT2(SameOutput, outcome.err,
                      "scheda: write error: Broken pipe\n");
  EXPECT_EQ(outcome.ending.status, 1);
}

}  // namespace
