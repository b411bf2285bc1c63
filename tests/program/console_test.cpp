#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tests/helpers.hpp"
#include "tests/process.hpp"
#include "tests/program/program.hpp"

// Names beyond ASCII typed at a console, and the same names in files and
// pipes.

namespace {

// Names beyond ASCII, typed at a console or given in a file or a pipe. The
// last two are longer than one write to a Windows console (1024 bytes),
// which cuts them inside a character; the last, of 2000 bytes and 1250
// UTF-16 units, is longer than one read of it too (1024 units), which ends
// between the halves of an emoji.
struct NameCase {
  const char* label;
  std::string name;
};

void PrintTo(const NameCase& c, std::ostream* os) {
  *os << c.label << ": " << printable(c.name);
}

const std::vector<NameCase> kNames{
    {.label = "latin", .name = "Zo\xc3\xab"},
    {.label = "greek", .name = "\xce\x96\xcf\x89\xce\xae"},
    {.label = "japanese", .name = "\xe5\x90\x8d\xe5\x89\x8d"},
    {.label = "emoji", .name = "\xf0\x9f\x98\x80"},
    {.label = "mixed_long",
     .name = "a" + repeated("\xe5\x90\x8d", 200) +
             repeated("Zo\xc3\xab\xf0\x9f\x98\x80", 100)},
    {.label = "pair_cut_by_a_read",
     .name = repeated("Zo\xc3\xab\xf0\x9f\x98\x80", 250)},
};

// What a terminal shows as text: `screen` without its carriage returns,
// the control sequences (ESC [ ... letter) that wine's console puts around
// each update, to hide the cursor and show it again, and the window title
// that cmd sets (ESC ] ... BEL).
std::string shown_text(std::string_view screen) {
  std::string text;
  for (std::size_t i = 0; i < screen.size(); ++i) {
    if (screen.substr(i, 2) == "\x1b[") {
      i += 2;
      while (i < screen.size() && (screen[i] < '@' || screen[i] > '~')) {
        ++i;
      }
    } else if (screen.substr(i, 2) == "\x1b]") {
      i = std::min(screen.find('\a', i), screen.size());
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

// Reads the terminal's output into `screen` until its text shows `text`
// after its first `from` bytes, the terminal closes or the deadline passes;
// returns where `text` ends in the text, or npos.
std::size_t shown_until(int keyboard, std::string& screen,
                        std::string_view text, std::size_t from = 0) {
  for (;;) {
    const std::size_t at = shown_text(screen).find(text, from);
    if (at != std::string::npos) {
      return at + text.size();
    }
    const std::string piece = read_up_to(keyboard, 1);
    if (piece.empty()) {
      return std::string::npos;
    }
    screen += piece;
  }
}

// Everything the terminal shows until it closes, when every program that
// had it has ended.
std::string shown_to_the_end(int keyboard, std::string& screen) {
  for (std::string piece = read_up_to(keyboard, 1); !piece.empty();
       piece = read_up_to(keyboard, 1)) {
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

TEST_P(ConsoleName, ShowsAsTyped) {
  const std::optional<TerminalSession> console =
      TerminalSession::start(TerminalMode::kRaw, {});
  if (!console) {
    GTEST_SKIP() << kNoTerminal;
  }
  const int keyboard = console->keyboard();
  std::string screen;
  ASSERT_PRED_FORMAT2(SameOutput,
                      shown_up_to(keyboard, screen, kBeforeTheName.size()),
                      kBeforeTheName);
  const std::string typed = GetParam().name + " 17 1.72";
  ASSERT_TRUE(write_all(keyboard, typed + "\r"));
  const std::string echo = under_wine() ? as_shown(typed) + "\n" : "";
  const std::string expected = std::string(kBeforeTheName) + echo +
                               std::string(sample_lines(4, 6)) +
                               student_named(as_shown(GetParam().name));
  EXPECT_PRED_FORMAT2(SameOutput,
                      shown_up_to(keyboard, screen, expected.size()), expected);
  EXPECT_EQ(console->process().wait().status, 0);
}

TEST_P(ConsoleName, GoesToAFileAsUtf8) {
  const Descriptor out = temporary_file();
  const std::optional<TerminalSession> console =
      TerminalSession::start(TerminalMode::kRaw, {.out = out.get()});
  if (!console) {
    GTEST_SKIP() << kNoTerminal;
  }
  ASSERT_TRUE(write_all(console->keyboard(), GetParam().name + " 17 1.72\r"));
  EXPECT_EQ(console->process().wait().status, 0);
  EXPECT_PRED_FORMAT2(SameOutput, contents_of(out.get()),
                      std::string(kOpening) + student_named(GetParam().name));
}

INSTANTIATE_TEST_SUITE_P(Names, ConsoleName, ::testing::ValuesIn(kNames),
                         ByLabel());

// A test at a Windows console under wine: a pseudo-terminal of its own,
// which wine makes the program's console.
class WindowsConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!under_wine()) {
      GTEST_SKIP() << "a Windows console is tested under wine only";
    }
    if (!make_terminal(TerminalMode::kRaw)) {
      GTEST_SKIP() << kNoTerminal;
    }
  }

  // Starts `program` with `arguments` at the console, with its output to
  // `out` unless that is -1; returns where the user types and reads.
  int start(const std::string& program, int out = -1,
            std::vector<std::string> arguments = {}) {
    console_ = TerminalSession::start(
        TerminalMode::kRaw, {.out = out, .arguments = std::move(arguments)}, {},
        program);
    if (!console_) {
      throw std::runtime_error("no second pseudo-terminal could be made");
    }
    return console_->keyboard();
  }

  Process& started() {
    if (!console_) {
      throw std::logic_error("the test has started no program");
    }
    return console_->process();
  }

  // What the console has shown so far.
  std::string screen;

 private:
  std::optional<TerminalSession> console_;
};

// What is typed at a Windows console, all at once, ahead of the reads,
// and the student lines that it makes. A Windows console gives a line at a
// time, and a line that starts with Ctrl+Z, the console's end of input
// (Enter after it), ends the input there.
struct TypedCase {
  const char* label;
  std::string typed;
  std::string student;
};

void PrintTo(const TypedCase& c, std::ostream* os) {
  *os << c.label << ": " << printable(c.typed);
}

class WindowsConsoleTyped : public WindowsConsoleTest,
                            public ::testing::WithParamInterface<TypedCase> {};

TEST_P(WindowsConsoleTyped, ReadsALineAtATime) {
  const Descriptor out = temporary_file();
  ASSERT_TRUE(write_all(start(scheda_exe(), out.get()), GetParam().typed));
  EXPECT_EQ(started().wait().status, 0);
  EXPECT_PRED_FORMAT2(SameOutput, contents_of(out.get()),
                      std::string(kOpening) + GetParam().student);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, WindowsConsoleTyped,
    ::testing::Values(
        TypedCase{"ctrl_z_starting_the_first_line", "\x1a 17 1.72\r",
                  kNothingRead},
        TypedCase{"ctrl_z_starting_the_second_line", "abc\r\x1a 17 1.72\r",
                  "abc\n" + std::string(sample_lines(1, 3)) +
                      std::string(sample_lines(9, 10))},
        TypedCase{"ctrl_z_mid_line", "ab\x1a 17 1.72\r",
                  student_named("ab\x1a")},
        TypedCase{"one_answer_a_line", "abc\r17\r1.72\r", kTypedStudent},
        TypedCase{"a_line_longer_than_a_read",
                  "abc 17 1.72 " + repeated("x", 3000) + "\r", kTypedStudent}),
    ByLabel());

// Keys that a console passes as they come, with Enter as a CR alone and
// nothing echoed: a Linux terminal in raw mode, and a Windows console that
// a parent or an earlier program left out of line mode, without
// ENABLE_LINE_INPUT (`mode` 0, or 1, where Ctrl+C is still processed).
// Each row types `typed`, whose answers show the whole run at once, before
// the rest of their line, `rest`, is typed; the run then ends with status
// 0. Under wine, SCHEDA_AT_MODE, as tests/windows.sh gives it, names a
// command that sets the console's input mode to its argument and then
// starts the program there (tests/console_mode.cpp).
struct KeysCase {
  const char* label;
  unsigned mode;
  std::string typed;
  std::string rest;
};

void PrintTo(const KeysCase& c, std::ostream* os) {
  *os << c.label << ": at mode " << c.mode << ", " << printable(c.typed)
      << " then " << printable(c.rest);
}

class KeysAsTheyCome : public ::testing::TestWithParam<KeysCase> {};

TEST_P(KeysAsTheyCome, ShowTheRunBeforeTheRestOfTheLine) {
  std::string program = scheda_exe();
  Launch launch;
  if (under_wine()) {
    const char* const at_mode = std::getenv("SCHEDA_AT_MODE");
    if (at_mode == nullptr) {
      GTEST_SKIP() << "the console's mode is set under wine only where "
                      "tests/windows.sh names its helper in SCHEDA_AT_MODE";
    }
    program = at_mode;
    launch.arguments = {std::to_string(GetParam().mode)};
  }
  const std::optional<TerminalSession> console =
      TerminalSession::start(TerminalMode::kRaw, launch, {}, program);
  if (!console) {
    GTEST_SKIP() << kNoTerminal;
  }
  const int keyboard = console->keyboard();
  std::string screen;
  ASSERT_PRED_FORMAT2(SameOutput,
                      shown_up_to(keyboard, screen, kBeforeTheName.size()),
                      kBeforeTheName);
  ASSERT_TRUE(write_all(keyboard, GetParam().typed));
  EXPECT_PRED_FORMAT2(
      SameOutput, shown_up_to(keyboard, screen, kTypedRun.size()), kTypedRun);
  // A Linux program has ended by now, and leaves the rest to the terminal,
  // which may be gone: only a Windows program reads it.
  static_cast<void>(write_all(keyboard, GetParam().rest));
  EXPECT_EQ(console->process().wait().status, 0);
  EXPECT_PRED_FORMAT2(SameOutput, shown_to_the_end(keyboard, screen),
                      kTypedRun);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, KeysAsTheyCome,
    ::testing::Values(
        KeysCase{"answers_on_a_line", 0, "abc 17 1.72\r", ""},
        KeysCase{"answers_on_a_line_ctrl_c_processed", 1, "abc 17 1.72\r", ""},
        KeysCase{"one_answer_a_line", 0, "abc\r17\r1.72\r", ""},
        KeysCase{"rest_typed_after_the_run", 0, "abc 17 1.72 mo", "re\r"},
        KeysCase{"rest_typed_after_the_run_ctrl_c_processed", 1,
                 "abc 17 1.72 mo", "re\r"},
        KeysCase{"a_line_longer_than_a_read", 0,
                 "abc 17 1.72 " + repeated("x", 3000) + "\r", ""}),
    ByLabel());

constexpr const char* kNoCmd =
    "cmd is tested under wine only, where tests/windows.sh names it in "
    "SCHEDA_CMD";

// A test of wine's cmd at a console of its own. SCHEDA_CMD, as
// tests/windows.sh gives it, names a command that starts cmd at the code
// page under test, in the program's folder, with the arguments it is
// given: /k to keep it or /c to end it, and a command line to run first.
class WindowsConsoleCmd : public WindowsConsoleTest {
 protected:
  void SetUp() override {
    const char* const cmd = std::getenv("SCHEDA_CMD");
    if (!under_wine() || cmd == nullptr) {
      GTEST_SKIP() << kNoCmd;
    }
    cmd_ = cmd;
    WindowsConsoleTest::SetUp();
  }

  // Starts cmd with `arguments`; returns where the user types and reads.
  int start_cmd(std::vector<std::string> arguments) {
    return start(cmd_, -1, std::move(arguments));
  }

 private:
  std::string cmd_;
};

// cmd's prompt, as the test sets it ($G is ">").
constexpr const char* kSetPrompt = "prompt scheda-test$G";
constexpr std::string_view kPrompt = "scheda-test>";

// The rest of the line after the last answer, which is the program's: cmd
// never runs it, whether the first read holds the whole line or not, and
// it shows its prompt once after the run.
class WindowsConsoleAtCmd : public WindowsConsoleCmd,
                            public ::testing::WithParamInterface<TypedCase> {};

TEST_P(WindowsConsoleAtCmd, RunsNothingOfTheRestOfTheLine) {
  const int keyboard = start_cmd({"/k", kSetPrompt});
  ASSERT_NE(shown_until(keyboard, screen, kPrompt), std::string::npos)
      << printable(shown_text(screen));
  ASSERT_TRUE(write_all(keyboard, "scheda.exe\r"));
  ASSERT_NE(shown_until(keyboard, screen, kBeforeTheName), std::string::npos);
  ASSERT_TRUE(write_all(keyboard, GetParam().typed + "\r"));
  const std::size_t run_end = shown_until(keyboard, screen, GetParam().student);
  ASSERT_NE(run_end, std::string::npos);
  ASSERT_TRUE(write_all(keyboard, "echo done\r"));
  const std::string done = std::string(kPrompt) + "echo done\ndone\n";
  const std::size_t done_end = shown_until(keyboard, screen, done, run_end);
  ASSERT_NE(done_end, std::string::npos);
  ASSERT_TRUE(write_all(keyboard, "exit\r"));
  EXPECT_EQ(started().wait().status, 0);
  const std::string text = shown_text(screen);
  EXPECT_PRED_FORMAT2(SameOutput, text.substr(run_end, done_end - run_end),
                      "\n" + done);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, WindowsConsoleAtCmd,
    ::testing::Values(
        TypedCase{"answers_alone", "abc 17 1.72", kTypedStudent},
        TypedCase{"a_command", "abc 17 1.72 echo INJECTED", kTypedStudent},
        TypedCase{"a_command_beyond_a_read",
                  "abc 17 1.72 " + repeated("x", 3000) + " & echo INJECTED",
                  kTypedStudent}),
    ByLabel());

// Ctrl+C stops the run as Windows stops a program there, and as SIGINT
// does on Linux: nothing more is written, and the status is
// STATUS_CONTROL_C_EXIT, 0xC000013A, whose last byte wine gives Linux. It
// is no end of input. Each row types `before`, waits for `shown`, and then
// types `cut` and Ctrl+C.
struct CtrlCCase {
  const char* label;
  std::string before;
  std::string shown;
  std::string cut;
};

void PrintTo(const CtrlCCase& c, std::ostream* os) {
  *os << c.label << ": " << printable(c.before) << " then "
      << printable(c.cut + "\x03");
}

constexpr int kControlCExit = 0x3A;

class WindowsConsoleCtrlC : public WindowsConsoleTest,
                            public ::testing::WithParamInterface<CtrlCCase> {};

TEST_P(WindowsConsoleCtrlC, StopsTheRun) {
  const int keyboard = start(scheda_exe());
  ASSERT_TRUE(write_all(keyboard, GetParam().before));
  const std::size_t shown = shown_until(keyboard, screen, GetParam().shown);
  ASSERT_NE(shown, std::string::npos);
  // Ctrl+C is typed once the console shows the answer begun, when the
  // program is reading: under load, wine's console lost at times one
  // typed as soon as the prompt showed.
  ASSERT_TRUE(write_all(keyboard, GetParam().cut));
  ASSERT_NE(shown_until(keyboard, screen, GetParam().cut, shown),
            std::string::npos);
  ASSERT_TRUE(write_all(keyboard, "\x03"));
  const std::string text = shown_to_the_end(keyboard, screen);
  EXPECT_EQ(started().wait().status, kControlCExit);
  // At most the echo of what was typed, and no line of the program's.
  EXPECT_EQ(text.find('\n', shown), std::string::npos)
      << "after " << printable(GetParam().shown) << ": "
      << printable(text.substr(shown));
}

INSTANTIATE_TEST_SUITE_P(
    Reads, WindowsConsoleCtrlC,
    ::testing::Values(CtrlCCase{"mid_name", "", std::string(kBeforeTheName),
                                "ab"},
                      CtrlCCase{"mid_height", "abc 17\r",
                                std::string(sample_lines(5, 6)), "1.7"}),
    ByLabel());

// At cmd, the program stopped by Ctrl+C leaves ERRORLEVEL at
// STATUS_CONTROL_C_EXIT, -1073741510 as cmd shows it.
TEST_F(WindowsConsoleCmd, CtrlCLeavesItsErrorlevel) {
  const int keyboard =
      start_cmd({"/c", "scheda.exe & echo status !ERRORLEVEL!"});
  const std::size_t shown = shown_until(keyboard, screen, kBeforeTheName);
  ASSERT_NE(shown, std::string::npos);
  ASSERT_TRUE(write_all(keyboard, "ab"));
  ASSERT_NE(shown_until(keyboard, screen, "ab", shown), std::string::npos);
  ASSERT_TRUE(write_all(keyboard, "\x03"));
  const std::string text = shown_to_the_end(keyboard, screen);
  static_cast<void>(started().wait());
  const std::size_t status = text.find("status ", shown);
  // wine 10's cmd, like Windows' own, takes the Ctrl+C too and runs nothing
  // more of its line; wine 8's runs the echo.
  if (status == std::string::npos &&
      text.find('\n', shown) == std::string::npos) {
    GTEST_SKIP() << "cmd itself stopped at the Ctrl+C, so it showed no "
                    "ERRORLEVEL; WindowsConsoleCtrlC checks the program's "
                    "status";
  }
  ASSERT_NE(status, std::string::npos) << printable(text.substr(shown));
  EXPECT_EQ(text.substr(status), "status -1073741510\n");
  EXPECT_EQ(text.substr(shown, status - shown).find('\n'), std::string::npos)
      << printable(text.substr(shown));
}

// The same names from a file and from a pipe are bytes, whatever a console
// would make of them.
class NameBytes : public ::testing::TestWithParam<NameCase> {};

TEST_P(NameBytes, FromAFileOrAPipe) {
  const std::string input = GetParam().name + " 17 1.72\n";
  const std::string expected =
      std::string(kOpening) + student_named(GetParam().name);
  EXPECT_PRED_FORMAT2(SameOutput, run_scheda(input).out, expected);
  Pipe pipe = make_pipe();
  ASSERT_TRUE(write_all(pipe.write.get(), input));
  pipe.write.close();
  EXPECT_PRED_FORMAT2(SameOutput,
                      run(scheda_exe(), {.in = pipe.read.get()}).out, expected);
}

INSTANTIATE_TEST_SUITE_P(Names, NameBytes, ::testing::ValuesIn(kNames),
                         ByLabel());

}  // namespace
