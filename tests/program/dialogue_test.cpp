#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstddef>
#include <cstring>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>

#include "tests/helpers.hpp"
#include "tests/process.hpp"
#include "tests/program/program.hpp"

// The dialogue as it unfolds at a pipe and at a terminal: each prompt shown
// before its read, and answers typed ahead read at once.

namespace {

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
  ASSERT_PRED_FORMAT2(SameOutput, read_up_to(output, step.shown.size()),
                      step.shown);
  ASSERT_TRUE(scheda.waits_for_input())
      << "the program did not wait for its answer after " << step.shown;
  ASSERT_PRED_FORMAT2(SameOutput,
                      arriving_within(output, std::chrono::milliseconds(0)), "")
      << "written before the answer to " << step.shown;
  ASSERT_TRUE(write_all(input, step.answer)) << "the program stopped reading";
}

// The three answers, each after its prompt, and the student after the
// last; then nothing more. The pipe of the answers, `answers`, is closed
// after the last answer; a terminal, which is the output too, is not.
void converse(Process& scheda, int output, int input,
              Descriptor* answers = nullptr) {
  ASSERT_NO_FATAL_FAILURE(
      answer(scheda, output, input, {kBeforeTheName, "abc\n"}));
  ASSERT_NO_FATAL_FAILURE(
      answer(scheda, output, input, {sample_lines(4, 5), "17\n"}));
  ASSERT_NO_FATAL_FAILURE(
      answer(scheda, output, input, {sample_lines(5, 6), "1.72\n"}));
  EXPECT_PRED_FORMAT2(SameOutput, read_up_to(output, kTypedStudent.size()),
                      kTypedStudent);
  if (answers != nullptr) {
    answers->close();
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
  ASSERT_NO_FATAL_FAILURE(converse(scheda, from_scheda.read.get(),
                                   to_scheda.write.get(), &to_scheda.write));
  EXPECT_EQ(contents_of(err.get()), "");
}

// A user at a terminal, as a terminal emulator starts the program in it:
// the terminal is its controlling one, with the program in the foreground,
// and TERM names the emulator, or is unset, as under a bare console. The
// screen must show the program's bytes and nothing else, whatever TERM says.
struct TermCase {
  const char* label;
  const char* term;
};

void PrintTo(const TermCase& c, std::ostream* os) {
  *os << "TERM=" << (c.term != nullptr ? c.term : "(unset)");
}

constexpr std::array<TermCase, 2> kTerms{
    {{.label = "xterm", .term = "xterm-256color"},
     {.label = "no_term", .term = nullptr}}};

// A table's row at each of the terminals: the row's case is the second.
template <typename Row>
using AtEachTerm = std::tuple<TermCase, Row>;

// The TERM of a test's terminal, for a row at it.
const char* term_of(const TermCase& c) { return c.term; }

template <typename Row>
const char* term_of(const AtEachTerm<Row>& c) {
  return std::get<0>(c).term;
}

// Names a row at a terminal after both, as "xterm_at_the_name".
struct ByTermAndLabel {
  template <typename Info>
  std::string operator()(const Info& test) const {
    return checked_label(std::string(std::get<0>(test.param).label) + "_" +
                             std::get<1>(test.param).label,
                         test.index);
  }
};

// The tests at a terminal, each with a terminal of its own, made anew for
// each row.
template <typename Param>
class AtATerminalTest : public ::testing::TestWithParam<Param> {
 protected:
  void SetUp() override {
    if (!can_see_system_calls()) {
      GTEST_SKIP() << kCannotSee;
    }
    if (!make_terminal(TerminalMode::kLine)) {
      GTEST_SKIP() << "no pseudo-terminal can be made here: "
                   << std::strerror(errno);
    }
  }

  // Starts the program at a new terminal, its standard input, output and
  // error, as the user's shell starts it, with `typed` typed ahead.
  void start(std::string_view typed = {}) {
    session_ = TerminalSession::start(
        TerminalMode::kLine,
        {.environment = terminal_environment(term_of(this->GetParam())),
         .controlling_terminal = true},
        typed);
    if (!session_) {
      throw std::runtime_error(
          std::string("no second pseudo-terminal could be made: ") +
          std::strerror(errno));
    }
  }

  [[nodiscard]] int screen() const { return session().keyboard(); }

  [[nodiscard]] Process& scheda() const { return session().process(); }

 private:
  // The session that start() began.
  [[nodiscard]] const TerminalSession& session() const {
    if (!session_) {
      throw std::logic_error("the test has started no program");
    }
    return *session_;
  }

  std::optional<TerminalSession> session_;
};

using AtATerminal = AtATerminalTest<TermCase>;

// The prompts and the student at a terminal, which is standard input and
// output both: a program's output to a terminal must not wait for its end.
TEST_P(AtATerminal, ShowsEachPromptBeforeItsRead) {
  start();
  ASSERT_NO_FATAL_FAILURE(converse(scheda(), screen(), screen()));
}

INSTANTIATE_TEST_SUITE_P(Terminals, AtATerminal, ::testing::ValuesIn(kTerms),
                         ByLabel());

// What the screen shows before each answer, and the answer typed.
constexpr std::array<Step, 3> kSteps{
    {{.shown = kBeforeTheName, .answer = "abc\n"},
     {.shown = sample_lines(4, 5), .answer = "17\n"},
     {.shown = sample_lines(5, 6), .answer = "1.72\n"}}};

// Ctrl+C at any prompt stops the program by SIGINT, as it stops other
// commands: nothing more is shown, and no student is written. Each row
// answers the prompts before its own, `at` of kSteps.
struct CtrlCCase {
  const char* label;
  std::size_t at;
};

void PrintTo(const CtrlCCase& c, std::ostream* os) {
  *os << "Ctrl+C at the prompt after " << printable(kSteps.at(c.at).shown);
}

using CtrlCAtATerminal = AtATerminalTest<AtEachTerm<CtrlCCase>>;

TEST_P(CtrlCAtATerminal, EndsTheRunBySigint) {
  const std::size_t at = std::get<1>(GetParam()).at;
  start();
  for (std::size_t step = 0; step < at; ++step) {
    ASSERT_NO_FATAL_FAILURE(
        answer(scheda(), screen(), screen(), kSteps.at(step)));
  }
  ASSERT_NO_FATAL_FAILURE(
      answer(scheda(), screen(), screen(), {kSteps.at(at).shown, "\x03"}));
  ASSERT_EQ(scheda().wait().signal, SIGINT);
  EXPECT_PRED_FORMAT2(SameOutput, read_up_to(screen(), std::string::npos), "");
}

INSTANTIATE_TEST_SUITE_P(
    Terminals, CtrlCAtATerminal,
    ::testing::Combine(::testing::ValuesIn(kTerms),
                       ::testing::Values(CtrlCCase{"at_the_name", 0},
                                         CtrlCCase{"at_the_age", 1},
                                         CtrlCCase{"at_the_height", 2})),
    ByTermAndLabel());

// Reads from `fd` for as long as what arrives is the start of `expected`,
// until all of it has come, the stream has ended or the deadline passed, so
// that a wrong answer shows at once instead of at the deadline.
std::string read_while_matching(int fd, std::string_view expected) {
  std::string got;
  while (got.size() < expected.size() && expected.starts_with(got)) {
    const std::string piece = read_up_to(fd, 1);
    if (piece.empty()) {
      break;
    }
    got += piece;
  }
  return got;
}

// An answer that is not a number is not asked again: the run goes on as
// from a pipe or a file (the WholeRun table), and the student shows at
// once, with the sample values where nothing more was read. Each row types
// `typed` at the prompt `at` of kSteps, after the right answers before it.
struct BadAnswer {
  const char* label;
  std::size_t at;
  std::string_view typed;
  std::string_view after;
};

void PrintTo(const BadAnswer& c, std::ostream* os) {
  *os << "the answer " << printable(c.typed) << " at the prompt after "
      << printable(kSteps.at(c.at).shown);
}

using BadAnswerAtATerminal = AtATerminalTest<AtEachTerm<BadAnswer>>;

TEST_P(BadAnswerAtATerminal, IsNotAskedAgain) {
  const BadAnswer& bad = std::get<1>(GetParam());
  start();
  for (std::size_t step = 0; step < bad.at; ++step) {
    ASSERT_NO_FATAL_FAILURE(
        answer(scheda(), screen(), screen(), kSteps.at(step)));
  }
  ASSERT_NO_FATAL_FAILURE(answer(scheda(), screen(), screen(),
                                 {kSteps.at(bad.at).shown, bad.typed}));
  ASSERT_PRED_FORMAT2(SameOutput, read_while_matching(screen(), bad.after),
                      bad.after);
  EXPECT_PRED_FORMAT2(SameOutput, read_up_to(screen(), std::string::npos), "");
  EXPECT_EQ(scheda().wait().status, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Terminals, BadAnswerAtATerminal,
    ::testing::Combine(
        ::testing::ValuesIn(kTerms),
        ::testing::Values(
            BadAnswer{.label = "age",
                      .at = 1,
                      .typed = "def\n",
                      .after = "altezzza\nabc\n0\n1.85\nQuirbatelli\n"},
            BadAnswer{.label = "height",
                      .at = 2,
                      .typed = "xyz\n",
                      .after = "abc\n17\n0\nQuirbatelli\n"})),
    ByTermAndLabel());

// Answers typed before their prompts, in one line or in several, wait in
// the terminal until the program reads them: it reads them all, never
// waits for more, and shows the ten lines of a run through a pipe.
struct TypedAhead {
  const char* label;
  std::string_view typed;
};

void PrintTo(const TypedAhead& c, std::ostream* os) {
  *os << "typed ahead: " << printable(c.typed);
}

using TypedAheadAtATerminal = AtATerminalTest<AtEachTerm<TypedAhead>>;

TEST_P(TypedAheadAtATerminal, IsAllRead) {
  start(std::get<1>(GetParam()).typed);
  ASSERT_FALSE(scheda().waits_for_input())
      << "the program waits with its answers typed ahead";
  EXPECT_PRED_FORMAT2(SameOutput, read_up_to(screen(), std::string::npos),
                      kTypedRun);
  EXPECT_EQ(scheda().wait().status, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Terminals, TypedAheadAtATerminal,
    ::testing::Combine(
        ::testing::ValuesIn(kTerms),
        ::testing::Values(TypedAhead{"one_line", "abc 17 1.72\n"},
                          TypedAhead{"a_line_each", "abc\n17\n1.72\n"},
                          TypedAhead{"two_lines", "abc 17\n1.72\n"})),
    ByTermAndLabel());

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
  EXPECT_PRED_FORMAT2(SameOutput,
                      read_up_to(from_scheda.read.get(), kTypedRun.size()),
                      kTypedRun);
  EXPECT_EQ(scheda.wait().status, 0);
  EXPECT_EQ(read_up_to(from_scheda.read.get(), 1), "");
  EXPECT_EQ(contents_of(err.get()), "");
}

}  // namespace
