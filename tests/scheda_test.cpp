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
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "tests/helpers.hpp"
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

// Why valgrind, started on `program`, would not check the program under
// test itself, or nothing when it would. It checks only the process it
// starts: a script, such as the command that runs a cross build's program
// under its emulator, would be checked instead of the program it starts.
// Nor does it run a program for another machine than the build's own
// program, where that one is an ELF file and tells the machine.
std::string why_not_under_valgrind(const std::string& program) {
  constexpr std::size_t kHeader = 20;
  const auto opening = [](const std::string& path) {
    std::string bytes(kHeader, '\0');
    std::ifstream file(path, std::ios::binary);
    file.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<std::size_t>(file.gcount()));
    return bytes;
  };
  const std::string tested = opening(program);
  if (tested.starts_with("#!")) {
    return program +
           " is a script: the program it starts would run outside "
           "valgrind";
  }
  // The magic number, class and byte order, and the machine.
  const auto machine = [](const std::string& bytes) {
    return bytes.size() < kHeader ? bytes
                                  : bytes.substr(0, 6) + bytes.substr(18, 2);
  };
  const std::string own = opening(SCHEDA_EXE);
  if (own.starts_with("\177ELF") && machine(tested) != machine(own)) {
    return program + " is not a program of this machine, which valgrind runs";
  }
  return "";
}

// Runs the program with `input` in a regular file as its standard input.
Outcome run_scheda(std::string_view input, Launch launch = {}) {
  const Descriptor in = temporary_file(input);
  launch.in = in.get();
  return run(scheda_exe(), launch);
}

// Runs the program with its output in a regular file, where a file-size
// limit holds, and gives what the file holds as the output.
Outcome run_to_file(Launch launch) {
  const Descriptor out = temporary_file();
  launch.out = out.get();
  Outcome outcome = run(scheda_exe(), launch);
  outcome.out = contents_of(out.get());
  return outcome;
}

// A path in the test's temporary folder, named after `name` and the test
// runner, so that runs side by side do not meet; removed when it goes out
// of scope.
class NamedFile {
 public:
  explicit NamedFile(const std::string& name)
      : path_(::testing::TempDir() + "scheda_test." +
              std::to_string(::getpid()) + "." + name) {
    static_cast<void>(std::remove(path_.c_str()));
  }
  NamedFile(const NamedFile&) = delete;
  NamedFile& operator=(const NamedFile&) = delete;
  ~NamedFile() { static_cast<void>(std::remove(path_.c_str())); }

  [[nodiscard]] const char* path() const { return path_.c_str(); }

  // Makes the file anew, holding `bytes`.
  void write(std::string_view bytes) const {
    const Descriptor file =
        open_file(path(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (!write_all(file.get(), bytes)) {
      throw std::runtime_error("cannot write " + path_);
    }
  }

  // What the file holds, read through an open file of its own.
  [[nodiscard]] std::string contents() const {
    const Descriptor file = open_file(path(), O_RDONLY);
    return rest_of(file.get());
  }

 private:
  std::string path_;
};

// The test's own environment, without the loader's variables, with
// `settings` added.
std::vector<std::string> environment_with(
    const std::vector<std::string>& settings) {
  std::vector<std::string> variables = inherited_environment();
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

// The reason the program gives for standard input closed at its start.
// Under wine the Windows C run-time, which gets no handle for it, calls it
// EINVAL; a write to a closed standard output is EBADF there too.
std::string closed_input() {
  return std::strerror(std::getenv("SCHEDA_EXE_UNDER_WINE") != nullptr ? EINVAL
                                                                       : EBADF);
}

// How many allocations a run on `input` makes, as the fault library counts
// them; nothing when the program does not load it (kFaultsNotLoaded).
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

constexpr const char* kFaultsNotLoaded =
    "the program does not load the preloaded fault library: a static build "
    "does not, and one built with AddressSanitizer stops when a library is "
    "preloaded before the sanitizer's run-time";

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
  EXPECT_FALSE(outcome.held_open)
      << "the program left a process behind holding its output";
  EXPECT_PRED_FORMAT2(SameBytes, rest_of(in.get()), c.rest);
}

using namespace std::string_literals;

// The student lines for the height `altezza` as the program shows it, with
// the name and age of the sample run.
std::string student_tall(const std::string& altezza) {
  return "abc\n17\n" + altezza + "\nQuirbatelli\n";
}

// The student of the typed run, and that of a run that reads nothing: the
// sample person's values and the surname.
const std::string kTyped(sample_lines(6, 10));
const std::string kNothingRead =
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
        RunCase{"nothing", "", kNothingRead, ""},
        RunCase{"only_blanks", " \n\t ", kNothingRead, ""},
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
        RunCase{"age_smallest", "abc -2147483648 1.72",
                "abc\n-2147483648\n1.72\nQuirbatelli\n", ""},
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
        // The edges of the height's format, each shown as C's %g shows the
        // single-precision value that the reads make of it: six significant
        // digits, rounded half to even, then the exponent form when the
        // rounded value's exponent is below -4 or 6 and more.
        RunCase{"height_rounding_up_to_a_million", "abc 17 999999.5",
                student_tall("1e+06"), ""},
        RunCase{"height_rounding_to_six_nines", "abc 17 999999.4",
                student_tall("999999"), ""},
        RunCase{"height_rounding_down_to_a_million", "abc 17 -999999.5",
                student_tall("-1e+06"), ""},
        RunCase{"height_a_million", "abc 17 1000000", student_tall("1e+06"),
                ""},
        RunCase{"height_rounding_up_to_a_hundred_thousand", "abc 17 99999.95",
                student_tall("100000"), ""},
        RunCase{"height_rounding_to_five_nines", "abc 17 99999.94",
                student_tall("99999.9"), ""},
        // Single precision holds 0.0001 as a little less, which rounds up.
        RunCase{"height_smallest_without_exponent", "abc 17 0.0001",
                student_tall("0.0001"), ""},
        RunCase{"height_largest_with_a_negative_exponent",
                "abc 17 0.00009999995", student_tall("9.99999e-05"), ""},
        RunCase{"height_half_way_to_even_below", "abc 17 123456.5",
                student_tall("123456"), ""},
        RunCase{"height_half_way_to_even_above", "abc 17 123457.5",
                student_tall("123458"), ""},
        RunCase{"height_rounding_the_sixth_digit_up", "abc 17 1.000005",
                student_tall("1.00001"), ""},
        RunCase{"height_rounding_up_to_ten", "abc 17 9.999995",
                student_tall("10"), ""},
        RunCase{"height_smallest_normal", "abc 17 1.17549435e-38",
                student_tall("1.17549e-38"), ""},
        RunCase{"height_smallest_subnormal", "abc 17 1e-45",
                student_tall("1.4013e-45"), ""},
        RunCase{"height_negative_zero", "abc 17 -0", student_tall("-0"), ""},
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
  EXPECT_PRED_FORMAT2(SameBytes, outcome.out, kTypedRun);
  EXPECT_PRED_FORMAT2(SameBytes, outcome.err, "");
  EXPECT_EQ(outcome.ending.status, 0);
}

// The long argument fits in the 32767 characters of a Windows command
// line.
INSTANTIATE_TEST_SUITE_P(
    Kinds, Arguments,
    ::testing::Values(ArgumentsCase{"version", {"--version"}},
                      ArgumentsCase{"help", {"--help"}},
                      ArgumentsCase{"short_help", {"-h"}},
                      ArgumentsCase{"unknown_option", {"-x"}},
                      ArgumentsCase{"end_of_options", {"--"}},
                      ArgumentsCase{"standard_input", {"-"}},
                      ArgumentsCase{"a_file_of_answers", {"FILE"}},
                      ArgumentsCase{"a_file_after_the_end_of_options",
                                    {"--", "FILE"}},
                      ArgumentsCase{"a_missing_file", {"/nonexistent/file"}},
                      ArgumentsCase{"empty", {""}},
                      ArgumentsCase{"long", {std::string(30000, 'a')}},
                      ArgumentsCase{"answers", {"xyz", "42", "2.5"}}),
    ByLabel());

// A named input file, as the README's `{ scheda; cat; } < answers.txt`
// gives it, and a named output file: the output holds the ten lines to the
// last byte once the program has ended, and the next reader of the input
// gets the rest.
TEST(NamedFiles, OutputHoldsTheTenLinesAndInputTheRest) {
  const NamedFile answers("answers.txt");
  answers.write("abc 17 1.72\nmore 99 3\n");
  const NamedFile record("record.txt");
  const Descriptor in = open_file(answers.path(), O_RDONLY);
  Outcome outcome;
  {
    const Descriptor out =
        open_file(record.path(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    outcome = run(scheda_exe(), {.in = in.get(), .out = out.get()});
  }
  EXPECT_PRED_FORMAT2(SameBytes, record.contents(), kTypedRun);
  EXPECT_PRED_FORMAT2(SameBytes, outcome.err, "");
  EXPECT_EQ(outcome.ending.status, 0);
  EXPECT_PRED_FORMAT2(SameBytes, rest_of(in.get()), "\nmore 99 3\n");
  EXPECT_PRED_FORMAT2(SameBytes, answers.contents(),
                      "abc 17 1.72\nmore 99 3\n");
}

// Output appended to a file that already holds lines, as `scheda >> log`
// opens it: the old lines stay, and the ten lines follow them.
TEST(NamedFiles, AppendedOutputKeepsWhatTheFileHeld) {
  const std::string old_lines = "first line of the log\nsecond line\n";
  const NamedFile log("log.txt");
  log.write(old_lines);
  Outcome outcome;
  {
    const Descriptor out = open_file(log.path(), O_WRONLY | O_APPEND);
    outcome = run_scheda("abc 17 1.72", {.out = out.get()});
  }
  EXPECT_PRED_FORMAT2(SameBytes, log.contents(),
                      old_lines + std::string(kTypedRun));
  EXPECT_PRED_FORMAT2(SameBytes, outcome.err, "");
  EXPECT_EQ(outcome.ending.status, 0);
}

// An input file of which someone has already read a first part, as in
// `{ read -r header; scheda; cat; } < file`: the program starts where the
// file stands, and leaves it right after what it read, counted from there.
struct OffsetCase {
  const char* label;
  std::string before;
};

void PrintTo(const OffsetCase& c, std::ostream* os) {
  *os << c.label << ": " << c.before.size() << " bytes read before";
}

class InputPastItsStart : public ::testing::TestWithParam<OffsetCase> {};

TEST_P(InputPastItsStart, LeavesTheRestAfterTheAnswers) {
  const OffsetCase& c = GetParam();
  const NamedFile file("answers_after_a_header.txt");
  file.write(c.before + "abc 17 1.72\nmore 99 3\n");
  const Descriptor in = open_file(file.path(), O_RDONLY);
  ASSERT_EQ(::lseek(in.get(), static_cast<off_t>(c.before.size()), SEEK_SET),
            static_cast<off_t>(c.before.size()));
  const Outcome outcome = run(scheda_exe(), {.in = in.get()});
  EXPECT_PRED_FORMAT2(SameBytes, outcome.out, kTypedRun);
  EXPECT_PRED_FORMAT2(SameBytes, outcome.err, "");
  EXPECT_EQ(outcome.ending.status, 0);
  EXPECT_PRED_FORMAT2(SameBytes, rest_of(in.get()), "\nmore 99 3\n");
}

// The stream reads a few KiB at a time: a first part longer than that puts
// the answers past the first buffer's worth of the file.
INSTANTIATE_TEST_SUITE_P(
    Offsets, InputPastItsStart,
    ::testing::Values(OffsetCase{"one_byte", "#"},
                      OffsetCase{"a_header_line", "name age height\n"},
                      OffsetCase{"a_name_of_the_same_length", "xyz "},
                      OffsetCase{"more_than_a_buffer",
                                 std::string(3 * kBuffer, 'h') + "\n"}),
    ByLabel());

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

// The three answers, each after its prompt, and the student after the
// last; then nothing more. `input` is closed after the last answer unless
// it is the output too, as a terminal is.
void converse(Process& scheda, int output, Descriptor& input) {
  ASSERT_NO_FATAL_FAILURE(
      answer(scheda, output, input.get(), {kBeforeTheName, "abc\n"}));
  ASSERT_NO_FATAL_FAILURE(
      answer(scheda, output, input.get(), {sample_lines(4, 5), "17\n"}));
  ASSERT_NO_FATAL_FAILURE(
      answer(scheda, output, input.get(), {sample_lines(5, 6), "1.72\n"}));
  EXPECT_PRED_FORMAT2(SameBytes, read_up_to(output, kTyped.size()), kTyped);
  if (input.get() != output) {
    input.close();
  }
  EXPECT_EQ(read_up_to(output, 1), "");
  EXPECT_EQ(scheda.wait().status, 0);
}

constexpr const char* kCannotSee =
    "/proc/<pid>/syscall cannot be read here, so the test cannot see when "
    "the program waits";

TEST(Dialogue, ShowsEachPromptBeforeItsRead) {
  if (!can_see_system_calls()) {
    GTEST_SKIP() << kCannotSee;
  }
  Pipe to_scheda = make_pipe();
  Pipe from_scheda = make_pipe();
  const Descriptor err = temporary_file();
  Process scheda(scheda_exe(), {.in = to_scheda.read.get(),
                                .out = from_scheda.write.get(),
                                .err = err.get()});
  to_scheda.read.close();
  from_scheda.write.close();
  ASSERT_NO_FATAL_FAILURE(
      converse(scheda, from_scheda.read.get(), to_scheda.write));
  EXPECT_EQ(contents_of(err.get()), "");
}

// The same at a terminal, which is standard input and output both, as at
// a console: a program's output to a terminal must not wait for its end.
TEST(Dialogue, ShowsEachPromptBeforeItsReadAtATerminal) {
  if (!can_see_system_calls()) {
    GTEST_SKIP() << kCannotSee;
  }
  std::optional<Terminal> terminal = make_terminal(TerminalMode::kLine);
  if (!terminal) {
    GTEST_SKIP() << "no pseudo-terminal can be made here: "
                 << std::strerror(errno);
  }
  const Descriptor err = temporary_file();
  Process scheda(scheda_exe(), {.in = terminal->program.get(),
                                .out = terminal->program.get(),
                                .err = err.get()});
  // Once the program alone holds its side, reading the user's side ends
  // when the program does.
  terminal->program.close();
  ASSERT_NO_FATAL_FAILURE(
      converse(scheda, terminal->user.get(), terminal->user));
  EXPECT_EQ(contents_of(err.get()), "");
}

// Answers typed ahead into a pipe that stays open, as in
// `{ echo abc 17 1.72; sleep 5; } | scheda`: the program answers at once,
// and ends, without waiting for the input to end.
TEST(Dialogue, AnswersTypedAheadWithoutWaitingForTheEnd) {
  Pipe to_scheda = make_pipe();
  Pipe from_scheda = make_pipe();
  const Descriptor err = temporary_file();
  ASSERT_TRUE(write_all(to_scheda.write.get(), "abc 17 1.72\n"));
  Process scheda(scheda_exe(), {.in = to_scheda.read.get(),
                                .out = from_scheda.write.get(),
                                .err = err.get()});
  to_scheda.read.close();
  from_scheda.write.close();
  if (can_see_system_calls()) {
    ASSERT_FALSE(scheda.waits_for_input())
        << "the program waits for more input with its three answers there";
  }
  EXPECT_PRED_FORMAT2(SameBytes,
                      read_up_to(from_scheda.read.get(), kTypedRun.size()),
                      kTypedRun);
  EXPECT_EQ(scheda.wait().status, 0);
  EXPECT_EQ(read_up_to(from_scheda.read.get(), 1), "");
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
  const Outcome outcome = run_to_file({.in = in.get(),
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
  const Descriptor in = temporary_file("abc 17 1.72");
  const Outcome outcome = run_to_file({.in = in.get(),
                                       .file_size_limit = kTypedRun.size(),
                                       .environment = under_size_limit()});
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
  EXPECT_PRED_FORMAT2(SameBytes, errors.contents(),
                      "scheda: write error: No space left on device\n");
  EXPECT_EQ(outcome.ending.status, 1);
}

// Standard output closed at the start, as `scheda >&-` leaves it.
TEST(WriteFailure, ClosedStandardOutput) {
  const Outcome outcome = run_scheda("abc 17 1.72", {.out = kClosed});
  EXPECT_PRED_FORMAT2(SameBytes, outcome.err,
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
  EXPECT_PRED_FORMAT2(SameBytes, shown, ten_lines.substr(0, shown.size()));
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
    GTEST_SKIP() << kFaultsNotLoaded;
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

// The program runs in the classic locale whatever the environment names: a
// locale that is not installed changes nothing, and neither do those that
// users have, which write numbers with a decimal comma or a point, and
// group the digits of large numbers, under each variable that names one.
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
      run_scheda("abc 1234567 1234.5,72",
                 {.environment = {std::string(variable) + "=" + locale.name}});
  EXPECT_PRED_FORMAT2(
      SameBytes, outcome.out,
      std::string(kOpening) + "abc\n1234567\n1234.5\nQuirbatelli\n");
  EXPECT_PRED_FORMAT2(SameBytes, outcome.err, "");
  EXPECT_EQ(outcome.ending.status, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Variables, LocaleEnvironment,
    ::testing::Combine(
        ::testing::Values("LC_ALL", "LANG", "LC_NUMERIC"),
        ::testing::Values(Locale{"missing", "xx_XX.UTF-8", false},
                          Locale{"comma", "it_IT.UTF-8", true},
                          Locale{"c_utf8", "C.UTF-8", true},
                          Locale{"us_english", "en_US.UTF-8", true},
                          Locale{"german", "de_DE.UTF-8", true})),
    LocaleEnvironmentName);

// Names of some MiB, read and shown whole, byte for byte. Each byte of
// the name depends on its place, so that a byte lost, doubled or changed
// anywhere shows; the input is written and the output compared a piece at a
// time, so that the test holds none of them whole.
class LongName : public ::testing::TestWithParam<std::size_t> {};

std::string LongNameName(const ::testing::TestParamInfo<std::size_t>& test) {
  return std::to_string(test.param >> 20U) + "_MiB";
}

// The byte of a long name at `place`: printable ASCII, never white space.
char name_byte(std::size_t place) {
  constexpr std::size_t kKinds = '~' - '!' + 1;
  return static_cast<char>('!' + ((place + place / kKinds) % kKinds));
}

// `size` bytes of the long name from its byte `from` on.
std::string name_piece(std::size_t from, std::size_t size) {
  std::string piece(size, '\0');
  for (std::size_t i = 0; i < size; ++i) {
    piece[i] = name_byte(from + i);
  }
  return piece;
}

TEST_P(LongName, IsShownWhole) {
  const std::size_t length = GetParam();
  constexpr std::size_t kPiece = std::size_t{1} << 16U;
  const Descriptor in = temporary_file();
  for (std::size_t from = 0; from < length; from += kPiece) {
    ASSERT_TRUE(
        write_all(in.get(), name_piece(from, std::min(kPiece, length - from))));
  }
  ASSERT_TRUE(write_all(in.get(), " 17 1.72\n"));
  ::lseek(in.get(), 0, SEEK_SET);
  const Descriptor out = temporary_file();
  const Outcome outcome = run(scheda_exe(), {.in = in.get(), .out = out.get()});
  EXPECT_PRED_FORMAT2(SameBytes, outcome.err, "");
  EXPECT_EQ(outcome.ending.status, 0);

  ::lseek(out.get(), 0, SEEK_SET);
  const std::string after(sample_lines(7, 10));
  const std::size_t size = kOpening.size() + length + 1 + after.size();
  std::string shown(kPiece, '\0');
  std::size_t at = 0;
  while (at < size) {
    const ssize_t n = ::read(out.get(), shown.data(), kPiece);
    ASSERT_GT(n, 0) << "the output ends after " << at << " of " << size
                    << " bytes";
    std::string expected(static_cast<std::size_t>(n), '\0');
    for (std::size_t i = 0; i < expected.size(); ++i) {
      const std::size_t place = at + i;
      const std::size_t in_name = place - kOpening.size();
      if (place < kOpening.size()) {
        expected[i] = kOpening[place];
      } else if (in_name < length) {
        expected[i] = name_byte(in_name);
      } else if (in_name == length) {
        expected[i] = '\n';
      } else {
        expected[i] = after.at(in_name - length - 1);
      }
    }
    ASSERT_PRED_FORMAT2(
        SameBytes, std::string_view(shown).substr(0, expected.size()), expected)
        << "in the piece of the output from byte " << at << " on";
    at += expected.size();
  }
  EXPECT_EQ(rest_of(out.get()), "") << "more than the ten lines";
}

constexpr std::size_t kMiB = std::size_t{1} << 20U;

INSTANTIATE_TEST_SUITE_P(Names, LongName,
                         ::testing::Values(kMiB, 16 * kMiB, 64 * kMiB),
                         LongNameName);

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
         outcome.ending.status == 0 && !outcome.held_open;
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
    GTEST_SKIP() << kFaultsNotLoaded;
  }
  std::string program = scheda_exe();
  std::vector<std::string> arguments;
  if (under == Under::kMemcheck) {
#if defined(SCHEDA_VALGRIND)
    if (const std::string why = why_not_under_valgrind(program); !why.empty()) {
      GTEST_SKIP() << why;
    }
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
    // valgrind writes to standard error too, if only an empty packet.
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
            AllocationCase{"nothing", "", kNothingRead},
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
    {.label = "latin", .name = "Zo\xc3\xab"},
    {.label = "greek", .name = "\xce\x96\xcf\x89\xce\xae"},
    {.label = "japanese", .name = "\xe5\x90\x8d\xe5\x89\x8d"},
    {.label = "emoji", .name = "\xf0\x9f\x98\x80"},
    {.label = "mixed_long",
     .name = "a" + repeated("\xe5\x90\x8d", 200) +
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

constexpr const char* kNoTerminal = "the system gives no pseudo-terminal";

// What a program started at `console` is given: the console as its
// standard input and error, and as its output unless `out` is another
// file. Once it has started, the test closes its copy of the program's
// side, so that reading the user's side ends when the program does.
Launch at_console(const Terminal& console, int out = -1) {
  const int device = console.program.get();
  return {.in = device, .out = out == -1 ? device : out, .err = device};
}

TEST_P(ConsoleName, ShowsAsTyped) {
  std::optional<Terminal> console = make_terminal(TerminalMode::kRaw);
  if (!console) {
    GTEST_SKIP() << kNoTerminal;
  }
  Process scheda(scheda_exe(), at_console(*console));
  console->program.close();
  const int keyboard = console->user.get();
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
  std::optional<Terminal> console = make_terminal(TerminalMode::kRaw);
  if (!console) {
    GTEST_SKIP() << kNoTerminal;
  }
  const Descriptor out = temporary_file();
  Process scheda(scheda_exe(), at_console(*console, out.get()));
  console->program.close();
  ASSERT_TRUE(write_all(console->user.get(), GetParam().name + " 17 1.72\r"));
  EXPECT_EQ(scheda.wait().status, 0);
  EXPECT_PRED_FORMAT2(SameBytes, contents_of(out.get()),
                      std::string(kOpening) + student_named(GetParam().name));
}

INSTANTIATE_TEST_SUITE_P(Names, ConsoleName, ::testing::ValuesIn(kNames),
                         ByLabel());

// At a Windows console, a line that starts with Ctrl+Z ends the input, the
// console's end of input (Enter after it): the run is that of no input.
TEST(WindowsConsole, CtrlZStartingALineEndsTheInput) {
  if (!under_wine()) {
    GTEST_SKIP() << "Ctrl+Z ends the input at a Windows console only";
  }
  std::optional<Terminal> console = make_terminal(TerminalMode::kRaw);
  if (!console) {
    GTEST_SKIP() << kNoTerminal;
  }
  const Descriptor out = temporary_file();
  Process scheda(scheda_exe(), at_console(*console, out.get()));
  console->program.close();
  ASSERT_TRUE(write_all(console->user.get(), "\x1a 17 1.72\r"));
  EXPECT_EQ(scheda.wait().status, 0);
  EXPECT_PRED_FORMAT2(SameBytes, contents_of(out.get()),
                      std::string(kOpening) + kNothingRead);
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
