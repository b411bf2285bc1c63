#include <gtest/gtest.h>

#include <cstddef>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "tests/helpers.hpp"
#include "tests/process.hpp"
#include "tests/program/program.hpp"

// Names beyond ASCII typed at a console, and the same names in files and
// pipes.

namespace {

// Names beyond ASCII, typed at a console or given in a file or a pipe. The
// last, of 1401 bytes, is longer than the program's output buffer and than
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

}  // namespace
