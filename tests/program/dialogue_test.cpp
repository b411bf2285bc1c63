#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>
#include <string_view>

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
  EXPECT_PRED_FORMAT2(SameBytes, read_up_to(output, kTypedStudent.size()),
                      kTypedStudent);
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

}  // namespace
