#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <clocale>
#include <csignal>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "tests/cases.hpp"
#include "tests/process.hpp"
#include "tests/sample_run.hpp"

// These tests run the built program as its own process, as a user or a
// script would, and compare what it writes byte for byte.

namespace {

// The first six lines of every run: the sample person and the three
// prompts.
constexpr std::string_view kOpening = sample_lines(0, 6);

// The ten lines of a run on "abc 17 1.72".
constexpr std::string_view kTypedRun = kSampleRun;

// What comes before the first read: the sample person and the first prompt.
constexpr std::string_view kBeforeTheName = sample_lines(0, 4);

// The student lines for the name `nome`, with the age and height of the
// sample run.
std::string student_named(const std::string& nome) {
  return nome + "\n" + std::string(sample_lines(7, 10));
}

// The program under test: the build's own, or the one named by the
// environment variable SCHEDA_EXE (to test another build of it).
std::string scheda_exe() {
  const char* path = std::getenv("SCHEDA_EXE");
  return path != nullptr ? path : SCHEDA_EXE;
}

// Runs the program with `input` in a regular file as its standard input.
Outcome run_scheda(std::string_view input, Launch launch = {}) {
  const Descriptor in = temporary_file(input);
  launch.in = in.get();
  return run(scheda_exe(), launch);
}

// The test's own environment with `settings` added.
std::vector<std::string> environment_with(
    const std::vector<std::string>& settings) {
  std::vector<std::string> variables;
  // environ is an array that a null pointer ends.
  // NOLINTNEXTLINE(cppcoreguidelines-pro-bounds-pointer-arithmetic)
  for (char** variable = environ; *variable != nullptr; ++variable) {
    variables.emplace_back(*variable);
  }
  variables.insert(variables.end(), settings.begin(), settings.end());
  return variables;
}

// The same with the fault library (see faults/faults.cpp) preloaded.
std::vector<std::string> with_faults(std::vector<std::string> settings) {
  settings.emplace_back("LD_PRELOAD=" SCHEDA_FAULTS);
  return environment_with(settings);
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
// Windows program under wine, which tests/windows.sh marks with
// SCHEDA_EXE_UNDER_WINE, hears of it as a device failure, which its C
// run-time, knowing no such limit, calls EINVAL.
std::string file_too_large() {
  return std::strerror(std::getenv("SCHEDA_EXE_UNDER_WINE") != nullptr ? EINVAL
                                                                       : EFBIG);
}

// How many allocations a run on `input` makes, as the fault library counts
// them; nothing when the program does not load it, as a static one does
// not.
std::optional<unsigned long> allocations_of(std::string_view input) {
  const std::string count_file =
      ::testing::TempDir() + "scheda_allocations." + std::to_string(::getpid());
  static_cast<void>(std::remove(count_file.c_str()));
  run_scheda(
      input,
      {.environment = with_faults({"SCHEDA_COUNT_ALLOCATIONS=" + count_file})});
  std::ifstream file(count_file);
  unsigned long count = 0;
  if (!(file >> count)) {
    return std::nullopt;
  }
  static_cast<void>(std::remove(count_file.c_str()));
  return count;
}

constexpr const char* kStaticBuild =
    "the program does not load preloaded libraries, as a static build does "
    "not";

// One run: the bytes on standard input, a regular file, the four student
// lines expected, and what the next reader of the same open file must
// still get: every byte the reads did not take.
struct RunCase {
  const char* label;
  std::string input;
  std::string student;
  std::string rest;
};

void PrintTo(const RunCase& c, std::ostream* os) {
  *os << c.label << " on " << printable(c.input);
}

class WholeRun : public ::testing::TestWithParam<RunCase> {};

TEST_P(WholeRun, WritesTenLinesLeavesTheRestAndExitsZero) {
  const RunCase& c = GetParam();
  const Descriptor in = temporary_file(c.input);
  const Outcome outcome = run(scheda_exe(), {.in = in.get()});
  EXPECT_PRED_FORMAT2(SameBytes, outcome.out,
                      std::string(kOpening) + c.student);
  EXPECT_PRED_FORMAT2(SameBytes, outcome.err, "");
  EXPECT_EQ(outcome.ending.status, 0);
  EXPECT_PRED_FORMAT2(SameBytes, rest_of(in.get()), c.rest);
}

using namespace std::string_literals;

// The student of the sample run, and that of a run that reads nothing: the
// sample values and the surname.
const std::string kTyped(sample_lines(6, 10));
const std::string kSample =
    std::string(sample_lines(0, 3)) + std::string(sample_lines(9, 10));

// The size of the program's output buffer, as the C library has it.
constexpr std::size_t kBuffer = BUFSIZ;

// The stream reads a few KiB at a time: a long rest must come back whole.
const std::string kLongRest = "\n" + std::string(100000, 'r') + "\n";

INSTANTIATE_TEST_SUITE_P(
    Inputs, WholeRun,
    ::testing::Values(
        RunCase{"one_line", "abc 17 1.72", kTyped, ""},
        RunCase{"one_per_line", "abc\n17\n1.72\n", kTyped, "\n"},
        RunCase{"any_white_space", "\t abc\r\n\v\f 17\n\n1.72  \n", kTyped,
                "  \n"},
        RunCase{"extra_input_left", "abc 17 1.72\nmore 99 3\n", kTyped,
                "\nmore 99 3\n"},
        // A file with CR LF line ends: a CR is white space to the reads, and
        // the rest is left from the CR after the height on.
        RunCase{"crlf_lines_left", "abc\r\n17\r\n1.72\r\nmore\r\n", kTyped,
                "\r\nmore\r\n"},
        RunCase{"longer_than_a_buffer", "abc 17 1.72" + kLongRest, kTyped,
                kLongRest},
        RunCase{"nothing", "", kSample, ""},
        RunCase{"only_blanks", " \n\t ", kSample, ""},
        RunCase{"name_only", "abc", "abc\n10\n1.85\nQuirbatelli\n", ""},
        RunCase{"name_and_age", "abc 17", "abc\n17\n1.85\nQuirbatelli\n", ""},
        RunCase{"age_not_a_number", "abc def 17 1.72",
                "abc\n0\n1.85\nQuirbatelli\n", "def 17 1.72"},
        RunCase{"age_with_fraction", "abc 17.5", "abc\n17\n0.5\nQuirbatelli\n",
                ""},
        RunCase{"age_negative", "abc -3 1.72", "abc\n-3\n1.72\nQuirbatelli\n",
                ""},
        RunCase{"signs", "abc +17 +1.72", kTyped, ""},
        RunCase{"age_leading_zero_is_decimal", "abc 017 1.72", kTyped, ""},
        RunCase{"age_hex_is_not_read", "abc 0x1A 1.72",
                "abc\n0\n0\nQuirbatelli\n", "x1A 1.72"},
        RunCase{"age_too_large", "abc 99999999999 1.72",
                "abc\n2147483647\n1.85\nQuirbatelli\n", " 1.72"},
        RunCase{"age_too_small", "abc -99999999999 1.72",
                "abc\n-2147483648\n1.85\nQuirbatelli\n", " 1.72"},
        RunCase{"age_largest", "abc 2147483647 1.72",
                "abc\n2147483647\n1.72\nQuirbatelli\n", ""},
        RunCase{"height_comma", "abc 17 1,72", "abc\n17\n1\nQuirbatelli\n",
                ",72"},
        RunCase{"height_not_a_number", "abc 17 xyz",
                "abc\n17\n0\nQuirbatelli\n", "xyz"},
        RunCase{"height_nan_is_not_read", "abc 17 nan",
                "abc\n17\n0\nQuirbatelli\n", "nan"},
        RunCase{"height_then_e", "abc 17 1.72eur", "abc\n17\n0\nQuirbatelli\n",
                "ur"},
        RunCase{"height_whole", "abc 17 180", "abc\n17\n180\nQuirbatelli\n",
                ""},
        RunCase{"height_leading_point", "abc 17 .5",
                "abc\n17\n0.5\nQuirbatelli\n", ""},
        RunCase{"height_exponent", "abc 17 2e6",
                "abc\n17\n2e+06\nQuirbatelli\n", ""},
        RunCase{"height_small", "abc 17 1E-5", "abc\n17\n1e-05\nQuirbatelli\n",
                ""},
        RunCase{"height_too_large", "abc 17 1e39",
                "abc\n17\n3.40282e+38\nQuirbatelli\n", ""},
        RunCase{"height_too_small", "abc 17 -1e39",
                "abc\n17\n-3.40282e+38\nQuirbatelli\n", ""},
        RunCase{"name_not_ascii", "Jos\xc3\xa9\xa0\xff 17 1.72",
                "Jos\xc3\xa9\xa0\xff\n17\n1.72\nQuirbatelli\n", ""},
        RunCase{"name_with_nul", "a\0b 17 1.72"s,
                "a\0b\n17\n1.72\nQuirbatelli\n"s, ""},
        RunCase{"name_long", std::string(100000, 'n') + " 17 1.72",
                student_named(std::string(100000, 'n')), ""},
        // Names about the size of the program's output buffer.
        RunCase{"name_a_byte_short_of_the_buffer",
                std::string(kBuffer - 1, 'n') + " 17 1.72",
                student_named(std::string(kBuffer - 1, 'n')), ""},
        RunCase{"name_filling_the_buffer",
                std::string(kBuffer, 'n') + " 17 1.72",
                student_named(std::string(kBuffer, 'n')), ""},
        RunCase{"name_a_byte_over_the_buffer",
                std::string(kBuffer + 1, 'n') + " 17 1.72",
                student_named(std::string(kBuffer + 1, 'n')), ""}),
    ByLabel());

TEST(WholeRun, IgnoresArguments) {
  const Outcome outcome =
      run_scheda("abc 17 1.72", {.arguments = {"--help", "-x", "file"}});
  EXPECT_PRED_FORMAT2(SameBytes, outcome.out, kTypedRun);
  EXPECT_EQ(outcome.ending.status, 0);
}

// At a console, each prompt must be on the screen before the program waits
// for its answer, nothing more may come before the answer is typed, and the
// student must follow the last answer without waiting for the input to end.
// The test sees the program blocked reading its standard input before it
// answers, and then finds nothing more written, however slowly or quickly
// a wrong program would write ahead.
struct Step {
  std::string_view shown;
  std::string_view answer;
};

// Reads what the program shows before it asks, waits until it is blocked
// reading its answer, checks that nothing more came, and answers.
void answer(const Process& scheda, int output, int input, const Step& step) {
  ASSERT_PRED_FORMAT2(SameBytes, read_up_to(output, step.shown.size()),
                      step.shown);
  ASSERT_TRUE(scheda.waits_for_input())
      << "the program did not wait for its answer after " << step.shown;
  ASSERT_PRED_FORMAT2(SameBytes,
                      arriving_within(output, std::chrono::milliseconds(0)), "")
      << "written before the answer to " << step.shown;
  ASSERT_TRUE(write_all(input, step.answer)) << "the program stopped reading";
}

TEST(Dialogue, ShowsEachPromptBeforeItsRead) {
  if (!can_see_system_calls()) {
    GTEST_SKIP() << "/proc/<pid>/syscall cannot be read here, so the test "
                    "cannot see when the program waits";
  }
  Pipe to_scheda = make_pipe();
  Pipe from_scheda = make_pipe();
  const Descriptor err = temporary_file();
  Process scheda(scheda_exe(), {.in = to_scheda.read.get(),
                                .out = from_scheda.write.get(),
                                .err = err.get()});
  to_scheda.read.close();
  from_scheda.write.close();
  const int input = to_scheda.write.get();
  const int output = from_scheda.read.get();

  ASSERT_NO_FATAL_FAILURE(
      answer(scheda, output, input, {kBeforeTheName, "abc\n"}));
  ASSERT_NO_FATAL_FAILURE(
      answer(scheda, output, input, {sample_lines(4, 5), "17\n"}));
  ASSERT_NO_FATAL_FAILURE(
      answer(scheda, output, input, {sample_lines(5, 6), "1.72\n"}));
  EXPECT_PRED_FORMAT2(SameBytes, read_up_to(output, 24), kTyped);
  to_scheda.write.close();
  EXPECT_EQ(read_up_to(output, 1), "");
  EXPECT_EQ(scheda.wait().status, 0);
  EXPECT_EQ(contents_of(err.get()), "");
}

// Standard output is a regular file that can grow only to `room` bytes, so
// the write fails at that exact byte of the ten lines: in the sample, at a
// prompt, or in the student, whose lines go out last, and with a name that
// fills the program's output buffer or outgrows it. The input is the name,
// "17 1.72" and a line more. Output goes out when the program is about to
// read, and what it read by then is gone from the input; the rest stays
// for the next reader.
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
  const Outcome outcome =
      run(scheda_exe(), {.in = in.get(),
                         .file_size_limit = c.room,
                         .environment = under_size_limit()});
  const std::string ten_lines = std::string(kOpening) + student_named(c.nome);
  EXPECT_PRED_FORMAT2(SameBytes, outcome.out, ten_lines.substr(0, c.room));
  EXPECT_PRED_FORMAT2(SameBytes, outcome.err,
                      "scheda: write error: " + file_too_large() + "\n");
  EXPECT_EQ(outcome.err_writes, 1U);
  EXPECT_EQ(outcome.ending.status, 1);
  EXPECT_PRED_FORMAT2(SameBytes, rest_of(in.get()), c.rest);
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
        WriteCase{"name_filling_the_buffer", std::string(kBuffer, 'n'), 40,
                  "\nrest\n"},
        WriteCase{"name_outgrowing_the_buffer", std::string(kBuffer + 1, 'n'),
                  40, "\nrest\n"}),
    ByLabel());

TEST(WriteFailure, RoomForEverythingIsNoFailure) {
  const Outcome outcome = run_scheda(
      "abc 17 1.72",
      {.file_size_limit = kTypedRun.size(), .environment = under_size_limit()});
  EXPECT_EQ(outcome.out, kTypedRun);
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
  EXPECT_PRED_FORMAT2(SameBytes, outcome.out, ten_lines.substr(0, c.shown));
  EXPECT_PRED_FORMAT2(SameBytes, outcome.err, c.message);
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
                  OutputFault::kLargeWriteFails, std::string(kBuffer, 'n'),
                  kOpening.size(), kNoSpace},
        FaultCase{"large_write_fails_name_outgrowing_the_buffer",
                  OutputFault::kLargeWriteFails, std::string(kBuffer + 1, 'n'),
                  kOpening.size(), kNoSpace}),
    ByLabel());

// A write(2) that a signal interrupts before it takes anything is made
// again, and the run goes through.
TEST(WriteFailure, InterruptedWriteIsMadeAgain) {
  if (!allocations_of("")) {
    GTEST_SKIP() << kStaticBuild;
  }
  const Outcome outcome =
      run_scheda("abc 17 1.72",
                 {.environment = with_faults({"SCHEDA_INTERRUPT_WRITES=1"})});
  EXPECT_PRED_FORMAT2(SameBytes, outcome.out, kTypedRun);
  EXPECT_PRED_FORMAT2(SameBytes, outcome.err, "");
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

// Where SIGPIPE is ignored, a closed pipe is a write error like any other.
TEST(WriteFailure, ClosedPipeWithSigpipeIgnored) {
  Pipe nobody = make_pipe();
  nobody.read.close();
  const Outcome outcome = run_scheda(
      "abc 17 1.72", {.out = nobody.write.get(), .sigpipe_ignored = true});
  EXPECT_PRED_FORMAT2(SameBytes, outcome.err,
                      "scheda: write error: Broken pipe\n");
  EXPECT_EQ(outcome.ending.status, 1);
}

// Standard input that cannot be read: the sample and the first prompt are
// out, the program says why and stops.
struct ReadCase {
  const char* label;
  Descriptor (*open_input)();
  std::string_view message;
};

void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.label; }

class ReadFailure : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ReadFailure, StopsWithAMessageAndStatusOne) {
  const ReadCase& c = GetParam();
  const Descriptor in = c.open_input();
  const Outcome outcome = run(scheda_exe(), {.in = in.get()});
  EXPECT_PRED_FORMAT2(SameBytes, outcome.out, kBeforeTheName);
  EXPECT_PRED_FORMAT2(SameBytes, outcome.err, c.message);
  EXPECT_EQ(outcome.err_writes, 1U);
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
                 "scheda: read error: Resource temporarily unavailable\n"}),
    ByLabel());

// The program runs in the classic locale whatever the environment names: a
// locale that is not installed changes nothing, and neither does one that
// writes numbers with a decimal comma, under each variable that names one.
struct Locale {
  const char* label;
  const char* name;
  // Whether the row means anything only where the locale is installed.
  bool needs_installing;
};

void PrintTo(const Locale& locale, std::ostream* os) { *os << locale.name; }

using LocaleParam = std::tuple<const char*, Locale>;

class LocaleEnvironment : public ::testing::TestWithParam<LocaleParam> {};

std::string LocaleEnvironmentName(
    const ::testing::TestParamInfo<LocaleParam>& test) {
  const auto& [variable, locale] = test.param;
  return std::string(variable) + "_" + locale.label;
}

TEST_P(LocaleEnvironment, ChangesNothing) {
  const auto& [variable, locale] = GetParam();
  if (locale.needs_installing) {
    locale_t installed = ::newlocale(LC_ALL_MASK, locale.name, nullptr);
    if (installed == nullptr) {
      GTEST_SKIP() << locale.name
                   << " is not installed; the README says how to make it";
    }
    ::freelocale(installed);
  }
  const Outcome outcome =
      run_scheda("abc 17 1,72",
                 {.environment = {std::string(variable) + "=" + locale.name}});
  EXPECT_PRED_FORMAT2(SameBytes, outcome.out,
                      std::string(kOpening) + "abc\n17\n1\nQuirbatelli\n");
  EXPECT_PRED_FORMAT2(SameBytes, outcome.err, "");
  EXPECT_EQ(outcome.ending.status, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Variables, LocaleEnvironment,
    ::testing::Combine(::testing::Values("LC_ALL", "LANG", "LC_NUMERIC"),
                       ::testing::Values(Locale{"missing", "xx_XX.UTF-8",
                                                false},
                                         Locale{"comma", "it_IT.UTF-8", true})),
    LocaleEnvironmentName);

struct MemoryCase {
  const char* label;
  std::size_t name_length;
  rlim_t memory_limit;
  std::string_view shown;
};

void PrintTo(const MemoryCase& c, std::ostream* os) {
  *os << c.label << ": a name of " << c.name_length
      << " bytes under a limit of " << c.memory_limit << " bytes";
}

class OutOfMemory : public ::testing::TestWithParam<MemoryCase> {};

constexpr std::size_t kMiB = std::size_t{1} << 20U;

TEST_P(OutOfMemory, StopsWithoutShowingACutName) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer reserves more address space than the "
                  "limit this test sets";
#endif
  const MemoryCase& c = GetParam();
  const Outcome outcome =
      run_scheda(std::string(c.name_length, 'n') + " 17 1.72",
                 {.memory_limit = c.memory_limit});
  EXPECT_PRED_FORMAT2(SameBytes, outcome.out, c.shown);
  EXPECT_PRED_FORMAT2(SameBytes, outcome.err, "scheda: out of memory\n");
  EXPECT_EQ(outcome.err_writes, 1U);
  EXPECT_EQ(outcome.ending.status, 1);
}

// A name whose read alone outgrows the limit: the prompts after it never
// show. And a 60 MiB name that is read whole (its buffer grows from 32 to
// 64 MiB, about 100 MiB at the peak) but leaves no room for even one copy of
// it in a record (124 MiB). The limit sits between the two with some 10 MiB
// to spare on either side, so that it holds however many copies are made and
// whatever the program's own start-up takes.
INSTANTIATE_TEST_SUITE_P(
    Names, OutOfMemory,
    ::testing::Values(
        MemoryCase{"while_reading", 48 * kMiB, 32 * kMiB, kBeforeTheName},
        MemoryCase{"while_copying", 60 * kMiB, 112 * kMiB, kOpening}),
    ByLabel());

// Whether the run went through: the ten lines, nothing on standard error,
// and status 0.
bool ran_through(const Outcome& outcome, std::string_view ten_lines) {
  return outcome.out == ten_lines && outcome.err.empty() &&
         outcome.ending.status == 0;
}

// Whether the run said that memory ran out, in `writes` writes (0: any
// number), after a prefix of the ten lines, and ended with status 1.
bool reported_out_of_memory(const Outcome& outcome, std::string_view ten_lines,
                            std::size_t writes = 1) {
  return outcome.err == "scheda: out of memory\n" &&
         (writes == 0 || outcome.err_writes == writes) &&
         ten_lines.starts_with(outcome.out) && outcome.ending.status == 1;
}

// How a run under a memory limit may end: it runs through, or says that
// memory ran out, or it never gets to the program's own code. There, the
// dynamic loader or the C library says itself that it cannot start the
// program (status 127, such as "cannot allocate TLS data structures for
// initial thread"), or the C library's start-up dies of SIGSEGV, or
// the kernel kills a program it cannot finish loading (SIGKILL), with
// nothing written; or the exec fails. An abort, or any other ending, is a
// fault.
bool ends_soundly(const Outcome& outcome, std::string_view ten_lines) {
  const Ending& ending = outcome.ending;
  // The program's own code never ends with status 127; the loader's and
  // the C library's messages vary with the build and the limit.
  const bool loader_failed =
      outcome.out.empty() && !outcome.err.empty() && ending.status == 127;
  const bool died_at_start =
      outcome.out.empty() && outcome.err.empty() &&
      (ending.signal == SIGSEGV || ending.signal == SIGKILL);
  return ran_through(outcome, ten_lines) ||
         reported_out_of_memory(outcome, ten_lines) || loader_failed ||
         died_at_start || ending.exec_error != 0;
}

std::string described(const Outcome& outcome) {
  return "wrote " + printable(outcome.out) + " and " + printable(outcome.err) +
         " in " + std::to_string(outcome.err_writes) +
         " writes, and ended with status " +
         std::to_string(outcome.ending.status) + ", signal " +
         std::to_string(outcome.ending.signal) + " or exec error " +
         std::to_string(outcome.ending.exec_error);
}

// However little memory there is, the program never aborts. The limits
// step through the whole start-up of both the dynamically linked debug
// program and the static release one.
TEST(OutOfMemory, NeverAbortsWhateverTheLimit) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer reserves more address space than the "
                  "limits this test sets";
#endif
#if defined(SCHEDA_COVERAGE)
  GTEST_SKIP() << "the coverage run-time crashes at exit when it has no "
                  "memory left to write the program's counts";
#endif
  constexpr rlim_t kStep = rlim_t{16} * 1024;
  for (rlim_t limit = kMiB; limit <= 12 * kMiB; limit += kStep) {
    const Outcome outcome = run_scheda("abc 17 1.72", {.memory_limit = limit});
    EXPECT_TRUE(ends_soundly(outcome, kTypedRun))
        << "under a limit of " << limit << " bytes the program "
        << described(outcome);
  }
}

// Every allocation of a run fails in turn, alone or with every later one,
// as when memory runs out at that point: the run goes through, or it says
// that memory ran out after a prefix of its ten lines, and status 1.
// Under memcheck too, where a stream left with a freed buffer would show.
struct AllocationCase {
  const char* label;
  std::string input;
  std::string student;
};

void PrintTo(const AllocationCase& c, std::ostream* os) {
  *os << c.label << " on " << printable(c.input);
}

enum class Failing { kAlone, kOnwards };
enum class Under { kItself, kMemcheck };

void PrintTo(Failing failing, std::ostream* os) {
  *os << (failing == Failing::kAlone ? "alone" : "with every later one");
}

void PrintTo(Under under, std::ostream* os) {
  *os << (under == Under::kItself ? "run itself" : "run under memcheck");
}

using AllocationParam = std::tuple<AllocationCase, Failing, Under>;

class AllocationFailure : public ::testing::TestWithParam<AllocationParam> {};

std::string AllocationFailureName(
    const ::testing::TestParamInfo<AllocationParam>& test) {
  const auto& [c, failing, under] = test.param;
  return std::string(c.label) +
         (failing == Failing::kAlone ? "_alone" : "_onwards") +
         (under == Under::kItself ? "" : "_memcheck");
}

TEST_P(AllocationFailure, IsReportedOrHarmless) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer's allocation functions must come first";
#endif
  const auto& [c, failing, under] = GetParam();
  const std::optional<unsigned long> count = allocations_of(c.input);
  if (!count) {
    GTEST_SKIP() << kStaticBuild;
  }
  std::string program = scheda_exe();
  std::vector<std::string> arguments;
  if (under == Under::kMemcheck) {
#if defined(SCHEDA_VALGRIND)
    // Memcheck would put its own allocation functions in place of the
    // fault library's, which then allocate with malloc() that it tracks.
    arguments = {"--quiet", "--error-exitcode=99",
                 "--soname-synonyms=somalloc=nouserintercepts", program};
    program = SCHEDA_VALGRIND;
#else
    GTEST_SKIP() << "valgrind is not installed";
#endif
  }
  const std::string ten_lines = std::string(kOpening) + c.student;
  unsigned long reported = 0;
  for (unsigned long n = 1; n <= *count; ++n) {
    std::vector<std::string> settings{"SCHEDA_FAIL_ALLOCATION=" +
                                      std::to_string(n)};
    if (failing == Failing::kOnwards) {
      settings.emplace_back("SCHEDA_FAIL_ONWARDS=1");
    }
    const Descriptor in = temporary_file(c.input);
    const Outcome outcome =
        run(program, {.in = in.get(),
                      .arguments = arguments,
                      .environment = with_faults(settings)});
    // valgrind writes to standard error too, if only an empty record.
    const bool out_of_memory = reported_out_of_memory(
        outcome, ten_lines, under == Under::kMemcheck ? 0 : 1);
    reported += out_of_memory ? 1 : 0;
    EXPECT_TRUE(ran_through(outcome, ten_lines) || out_of_memory)
        << "with allocation " << n << " of " << *count << " failing"
        << (failing == Failing::kOnwards ? ", and every later one" : "")
        << ", the program " << described(outcome);
  }
  EXPECT_GT(reported, 0U) << "no failed allocation was reported";
}

INSTANTIATE_TEST_SUITE_P(
    Runs, AllocationFailure,
    ::testing::Combine(
        ::testing::Values(
            AllocationCase{"nothing", "", kSample},
            AllocationCase{"short", "abc 17 1.72", kTyped},
            AllocationCase{"long_name", std::string(100000, 'n') + " 17 1.72",
                           student_named(std::string(100000, 'n'))}),
        ::testing::Values(Failing::kAlone, Failing::kOnwards),
        ::testing::Values(Under::kItself, Under::kMemcheck)),
    AllocationFailureName);

// Names beyond ASCII, typed at a console or given in a file or a pipe. The
// last, of 1301 bytes, is longer than the program's output buffer and than
// one write to a Windows console (1024 bytes), which cuts it inside a
// character.
struct NameCase {
  const char* label;
  std::string name;
};

void PrintTo(const NameCase& c, std::ostream* os) {
  *os << c.label << ": " << printable(c.name);
}

std::string repeated(std::string_view text, std::size_t times) {
  std::string all;
  for (std::size_t i = 0; i < times; ++i) {
    all += text;
  }
  return all;
}

const std::vector<NameCase> kNames{
    {"latin", "Zo\xc3\xab"},
    {"greek", "\xce\x96\xcf\x89\xce\xae"},
    {"japanese", "\xe5\x90\x8d\xe5\x89\x8d"},
    {"emoji", "\xf0\x9f\x98\x80"},
    {"mixed_long", "a" + repeated("\xe5\x90\x8d", 200) +
                       repeated("Zo\xc3\xab\xf0\x9f\x98\x80", 100)},
};

bool under_wine() { return std::getenv("SCHEDA_EXE_UNDER_WINE") != nullptr; }

// What a terminal shows as text: `screen` without its carriage returns and
// the control sequences (ESC [ ... letter) that wine's console puts around
// each update, to hide the cursor and show it again.
std::string shown_text(std::string_view screen) {
  std::string text;
  for (std::size_t i = 0; i < screen.size(); ++i) {
    if (screen.substr(i, 2) == "\x1b[") {
      i += 2;
      while (i < screen.size() && (screen[i] < '@' || screen[i] > '~')) {
        ++i;
      }
    } else if (screen[i] != '\r') {
      text += screen[i];
    }
  }
  return text;
}

// `name` as the console shows it. wine's console holds one UTF-16 unit in
// each cell, and shows each half of a character beyond U+FFFF as U+FFFD.
std::string as_shown(const std::string& name) {
  if (!under_wine()) {
    return name;
  }
  std::string shown;
  for (std::size_t i = 0; i < name.size(); ++i) {
    if ((static_cast<unsigned char>(name[i]) & 0xF8U) == 0xF0U) {
      shown += "\xef\xbf\xbd\xef\xbf\xbd";
      i += 3;
    } else {
      shown += name[i];
    }
  }
  return shown;
}

// Reads the terminal's output into `screen` until it shows `size` bytes of
// text, the terminal closes or the deadline passes, and returns the text.
std::string shown_up_to(int keyboard, std::string& screen, std::size_t size) {
  while (shown_text(screen).size() < size) {
    const std::string piece = read_up_to(keyboard, 1);
    if (piece.empty()) {
      break;
    }
    screen += piece;
  }
  return shown_text(screen);
}

// The whole dialogue at a console, a pseudo-terminal. A Windows program
// reads and writes it as UTF-16, whatever its code page (tests/windows.sh
// runs these at each code page it checks under wine, whose console shows
// each line as it is typed); elsewhere a terminal is bytes.
class ConsoleName : public ::testing::TestWithParam<NameCase> {};

TEST_P(ConsoleName, ShowsAsTyped) {
  std::optional<Terminal> console = make_terminal();
  if (!console) {
    GTEST_SKIP() << "the system gives no pseudo-terminal";
  }
  const int device = console->device.get();
  Process scheda(scheda_exe(), {.in = device, .out = device, .err = device});
  console->device.close();
  const int keyboard = console->keyboard.get();
  std::string screen;
  ASSERT_PRED_FORMAT2(SameBytes,
                      shown_up_to(keyboard, screen, kBeforeTheName.size()),
                      kBeforeTheName);
  const std::string typed = GetParam().name + " 17 1.72";
  ASSERT_TRUE(write_all(keyboard, typed + "\r"));
  const std::string echo = under_wine() ? as_shown(typed) + "\n" : "";
  const std::string expected = std::string(kBeforeTheName) + echo +
                               std::string(sample_lines(4, 6)) +
                               student_named(as_shown(GetParam().name));
  EXPECT_PRED_FORMAT2(SameBytes, shown_up_to(keyboard, screen, expected.size()),
                      expected);
  EXPECT_EQ(scheda.wait().status, 0);
}

TEST_P(ConsoleName, GoesToAFileAsUtf8) {
  std::optional<Terminal> console = make_terminal();
  if (!console) {
    GTEST_SKIP() << "the system gives no pseudo-terminal";
  }
  const Descriptor out = temporary_file();
  const int device = console->device.get();
  Process scheda(scheda_exe(), {.in = device, .out = out.get(), .err = device});
  console->device.close();
  ASSERT_TRUE(
      write_all(console->keyboard.get(), GetParam().name + " 17 1.72\r"));
  EXPECT_EQ(scheda.wait().status, 0);
  EXPECT_PRED_FORMAT2(SameBytes, contents_of(out.get()),
                      std::string(kOpening) + student_named(GetParam().name));
}

INSTANTIATE_TEST_SUITE_P(Names, ConsoleName, ::testing::ValuesIn(kNames),
                         ByLabel());

// At a Windows console, a line that starts with Ctrl+Z ends the input, the
// console's end of input (Enter after it): the run is that of no input.
TEST(Console, CtrlZStartingALineEndsTheInput) {
  if (!under_wine()) {
    GTEST_SKIP() << "Ctrl+Z ends the input at a Windows console only";
  }
  std::optional<Terminal> console = make_terminal();
  if (!console) {
    GTEST_SKIP() << "the system gives no pseudo-terminal";
  }
  const Descriptor out = temporary_file();
  const int device = console->device.get();
  Process scheda(scheda_exe(), {.in = device, .out = out.get(), .err = device});
  console->device.close();
  ASSERT_TRUE(write_all(console->keyboard.get(), "\x1a 17 1.72\r"));
  EXPECT_EQ(scheda.wait().status, 0);
  EXPECT_PRED_FORMAT2(SameBytes, contents_of(out.get()),
                      std::string(kOpening) + kSample);
}

// The same names from a file and from a pipe are bytes, whatever a console
// would make of them.
class NameBytes : public ::testing::TestWithParam<NameCase> {};

TEST_P(NameBytes, FromAFileOrAPipe) {
  const std::string input = GetParam().name + " 17 1.72\n";
  const std::string expected =
      std::string(kOpening) + student_named(GetParam().name);
  EXPECT_PRED_FORMAT2(SameBytes, run_scheda(input).out, expected);
  Pipe pipe = make_pipe();
  ASSERT_TRUE(write_all(pipe.write.get(), input));
  pipe.write.close();
  EXPECT_PRED_FORMAT2(SameBytes, run(scheda_exe(), {.in = pipe.read.get()}).out,
                      expected);
}

INSTANTIATE_TEST_SUITE_P(Names, NameBytes, ::testing::ValuesIn(kNames),
                         ByLabel());

// The runner's own standard descriptors, set aside while a test lends their
// places to other files, and put back when it ends.
class SetAside {
 public:
  SetAside() {
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
      // NOLINTNEXTLINE(cppcoreguidelines-pro-type-vararg)
      kept_.at(static_cast<std::size_t>(fd)) = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
    }
  }
  SetAside(const SetAside&) = delete;
  SetAside& operator=(const SetAside&) = delete;
  ~SetAside() {
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
      const int kept = kept_.at(static_cast<std::size_t>(fd));
      ::dup2(kept, fd);
      ::close(kept);
    }
  }

 private:
  std::array<int, 3> kept_{};
};

// Where the program's standard input, output and error sit in the runner
// when it is started: among the runner's own standard descriptors, marked
// close-on-exec, as a descriptor opened in a runner started without one is.
struct PlacesCase {
  const char* label;
  std::array<int, 3> places;
};

void PrintTo(const PlacesCase& c, std::ostream* os) {
  *os << c.label << ": input, output and error at " << c.places[0] << ", "
      << c.places[1] << " and " << c.places[2];
}

class StandardPlaces : public ::testing::TestWithParam<PlacesCase> {};

// Each stream reaches the program whatever its place: setting one never
// overwrites the source of another, and one already in its place does not
// close at exec.
TEST_P(StandardPlaces, EachStreamReachesTheProgram) {
  const PlacesCase& c = GetParam();
  const Descriptor in = temporary_file("abc 17 1.72\n");
  const Descriptor out = temporary_file();
  const Descriptor err = temporary_file();
  const std::array<int, 3> sources{in.get(), out.get(), err.get()};
  Outcome outcome;
  {
    const SetAside runner;
    for (std::size_t i = 0; i < sources.size(); ++i) {
      ::dup3(sources.at(i), c.places.at(i), O_CLOEXEC);
    }
    outcome = run(scheda_exe(),
                  {.in = c.places[0], .out = c.places[1], .err = c.places[2]});
  }
  EXPECT_EQ(contents_of(out.get()), kTypedRun);
  EXPECT_EQ(contents_of(err.get()), "");
  EXPECT_EQ(outcome.ending.status, 0);
}

INSTANTIATE_TEST_SUITE_P(Runner, StandardPlaces,
                         ::testing::Values(PlacesCase{"in_place", {0, 1, 2}},
                                           PlacesCase{"rotated", {2, 0, 1}},
                                           PlacesCase{"swapped", {1, 0, 2}}),
                         ByLabel());

}  // namespace

int main(int argc, char** argv) {
  prepare_test_runner();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
