#ifndef SCHEDA_TESTS_PROGRAM_PROGRAM_HPP
#define SCHEDA_TESTS_PROGRAM_PROGRAM_HPP

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/output_buffer.hpp"
#include "tests/helpers.hpp"
#include "tests/process.hpp"
#include "tests/sample_run.hpp"

// What the program tests share: they run the built program as its own
// process, as a user or a script would, and compare what it writes byte for
// byte. Each area of the program has a file of its own beside this one.

// The first six lines of every run: the sample person and the three
// prompts.
inline constexpr std::string_view kOpening = sample_lines(0, 6);

// The ten lines of a run on "abc 17 1.72".
inline constexpr std::string_view kTypedRun = kSampleRun;

// What comes before the first read: the sample person and the first prompt.
inline constexpr std::string_view kBeforeTheName = sample_lines(0, 4);

// The student of the typed run, and that of a run that reads nothing: the
// sample person's values and the surname.
inline const std::string kTypedStudent(sample_lines(6, 10));
inline const std::string kNothingRead =
    std::string(sample_lines(0, 3)) + std::string(sample_lines(9, 10));

// The size of the program's output buffer.
inline constexpr std::size_t kBuffer = OutputBuffer::kSize;

inline constexpr std::size_t kMiB = std::size_t{1} << 20U;

inline constexpr const char* kFaultsNotLoaded =
    "the program does not load the preloaded fault library: a static build "
    "does not, and one built with AddressSanitizer stops when a library is "
    "preloaded before the sanitizer's run-time";

// `text`, `times` over. Out of line, so that the compiler does not try to
// make a long one a constant: for each row of a table that holds one, GCC
// spends a second or more before it gives up.
std::string repeated(std::string_view text, std::size_t times);

// The bytes of a table's row, which every copy of the row shares.
// GoogleTest copies each row some five times as it registers the tests,
// at every start of the test program, once for each test it runs: rows
// of 100 KB made each start take a quarter longer.
class SharedBytes {
 public:
  // Rows are written with strings, which this conversion keeps readable.
  // NOLINTNEXTLINE(google-explicit-constructor,hicpp-explicit-conversions)
  SharedBytes(std::string bytes)
      : bytes_(std::make_shared<const std::string>(std::move(bytes))) {}
  // NOLINTNEXTLINE(google-explicit-constructor,hicpp-explicit-conversions)
  SharedBytes(const char* bytes) : SharedBytes(std::string(bytes)) {}

  [[nodiscard]] const std::string& str() const { return *bytes_; }

 private:
  std::shared_ptr<const std::string> bytes_;
};

// For a failure message: where what was expected holds a whole line of the
// sample run, a line that names the file it comes from, else nothing.
std::string sample_note(std::string_view expected);

// SameBytes, with the sample_note of what was expected:
// EXPECT_PRED_FORMAT2(SameOutput, actual, expected).
inline ::testing::AssertionResult SameOutput(const char* actual_expression,
                                             const char* expected_expression,
                                             std::string_view actual,
                                             std::string_view expected) {
  ::testing::AssertionResult result =
      SameBytes(actual_expression, expected_expression, actual, expected);
  if (!result) {
    result << sample_note(expected);
  }
  return result;
}

// The student lines for the name `nome`, with the age and height of the
// sample run.
std::string student_named(const std::string& nome);

// The program under test: the build's own, or the one named by the
// environment variable SCHEDA_EXE (to test another build of it).
std::string scheda_exe();

// Whether the program under test is a Windows program run under wine, as
// tests/windows.sh marks it with SCHEDA_EXE_UNDER_WINE.
bool under_wine();

// Runs the program with `input` in a regular file as its standard input.
Outcome run_scheda(std::string_view input, Launch launch = {});

// Makes the `count` runs `one_run(0)` to `one_run(count - 1)`, as many side
// by side as the test runner has processors, and gives their outcomes in
// that order. A sweep of many independent runs then takes a fraction of
// its time where the tests themselves run one at a time. The first
// exception that a run throws is thrown again once every run has ended.
std::vector<Outcome> side_by_side(
    std::size_t count, const std::function<Outcome(std::size_t)>& one_run);

// A path in the test's temporary folder, named after `name` and the test
// runner, so that runs side by side do not meet; removed when it goes out
// of scope.
class NamedFile {
 public:
  explicit NamedFile(const std::string& name);
  NamedFile(const NamedFile&) = delete;
  NamedFile& operator=(const NamedFile&) = delete;
  ~NamedFile();

  [[nodiscard]] const char* path() const { return path_.c_str(); }

  // Makes the file anew, holding `bytes`.
  void write(std::string_view bytes) const;

  // What the file holds, read through an open file of its own.
  [[nodiscard]] std::string contents() const;

 private:
  std::string path_;
};

// A program started at a new pseudo-terminal in `mode`, as a user's shell
// starts it there: the terminal is its standard input, and its output and
// error where the launch leaves them at -1. What is `typed` (whole lines,
// in line mode) is typed ahead and waits in the terminal before the
// program starts. Once it has started, the test's copy of the program's
// side is closed, so that reading the user's side ends when the program
// does. The one way the tests start a program at a terminal.
class TerminalSession {
 public:
  // Nothing where the system gives no pseudo-terminal, with errno saying
  // why; throws where the terminal does not take what is typed.
  static std::optional<TerminalSession> start(
      TerminalMode mode, Launch launch, std::string_view typed = {},
      const std::string& program = scheda_exe());

  // Where the user types, and reads what the screen shows.
  [[nodiscard]] int keyboard() const { return user_.get(); }

  [[nodiscard]] Process& process() const { return *process_; }

 private:
  TerminalSession(Descriptor user, std::unique_ptr<Process> process)
      : user_(std::move(user)), process_(std::move(process)) {}

  Descriptor user_;
  std::unique_ptr<Process> process_;
};

// A run at a terminal: what its screen showed, and how the program ended.
struct Screen {
  std::string shown;
  Ending ending;
};

// Runs the program to its end in a TerminalSession in line mode, at its
// controlling terminal, with `typed` typed ahead. Nothing where the system
// gives no pseudo-terminal, with errno saying why.
std::optional<Screen> run_at_terminal(std::string_view typed, Launch launch);

// The environment that a terminal emulator gives the shell in it: the
// test's own with TERM set to `term`, and COLORTERM as such emulators set
// it, or with neither where `term` is null.
std::vector<std::string> terminal_environment(const char* term);

// The test's own environment, without the loader's variables, with
// `settings` added.
std::vector<std::string> environment_with(
    const std::vector<std::string>& settings);

// The same with the fault library (see faults/faults.cpp) preloaded.
std::vector<std::string> with_faults(std::vector<std::string> settings);

// How many allocations a run on `input` makes, as the fault library counts
// them; nothing when the program does not load it (kFaultsNotLoaded).
std::optional<std::size_t> allocations_of(std::string_view input);

#endif  // SCHEDA_TESTS_PROGRAM_PROGRAM_HPP
