/*
 * Starts the program under test as a child process and gathers what it wrote and how it ended, for
 * tests to compare. Plain runs feed it a temporary file, while terminal runs go through a session
 * that pairs the user's side of a pseudo-terminal with the process. The environment builders
 * produce lists that a caller places in the launch, and the allocation counter combines one of
 * them with a plain run. Paths in the temporary folder carry the process id, which keeps test
 * runners working at the same time apart.
 */
#include "tests/program/program.hpp"

#include <fcntl.h>
#include <unistd.h>

#if defined(__linux__)
#include <sched.h>
#endif

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <utility>

std::string repeated(std::string_view text, std::size_t times) {
  // By doubling: every test program's start builds the tables, and a
  // debug build's append costs too much to make 100000 of them.
  std::string all;
  std::string piece(text);
  // Walks the bits of `times` from the lowest, with `piece` doubling at each step. For 5, binary
  // 101, it appends one copy, skips the piece of two, then appends the piece of four. Zero gives
  // an empty string.
  for (; times > 0; times >>= 1U) {
    if ((times & 1U) != 0) {
      all += piece;
    }
    piece += piece;
  }
  return all;
}

std::string sample_note(std::string_view expected) {
  for (std::size_t line = 0; line < 10; ++line) {
    const std::string_view text = sample_lines(line, line + 1);
    for (std::size_t at = expected.find(text); at != std::string_view::npos;
         at = expected.find(text, at + 1)) {
      // A match counts only at the start of a line. The search resumes one byte further on, so a
      // match inside a line does not hide a later one.
      if (at == 0 || expected[at - 1] == '\n') {
        return "\n  What was expected holds lines of the sample run, from " +
               std::string(kSampleRunFile) + ".";
      }
    }
  }
  return "";
}

std::string student_named(const std::string& nome) {
  return nome + "\n" + std::string(sample_lines(7, 10));
}

std::string scheda_exe() {
  const char* path = std::getenv("SCHEDA_EXE");
  return path != nullptr ? path : SCHEDA_EXE;
}

bool under_wine() { return std::getenv("SCHEDA_EXE_UNDER_WINE") != nullptr; }

Outcome run_scheda(std::string_view input, Launch launch) {
  // Must stay open until the run returns, since the launch holds only its number. Any `in` the
  // caller set is replaced.
  const Descriptor in = temporary_file(input);
  launch.in = in.get();
  return run(scheda_exe(), launch);
}

// The processors that this process may run on: those of its affinity mask
// where the system tells it (`taskset` narrows it), else all of them.
static std::size_t processors() {
#if defined(__linux__)
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) {
    return static_cast<std::size_t>(CPU_COUNT(&set));
  }
#endif
  // hardware_concurrency() may return 0 when the number is unknown; at least one worker is needed.
  return std::max(1U, std::thread::hardware_concurrency());
}

std::vector<Outcome> side_by_side(
    std::size_t count, const std::function<Outcome(std::size_t)>& one_run) {
  std::vector<Outcome> outcomes(count);
  std::atomic<std::size_t> next{0};
  std::exception_ptr first_error;
  std::mutex error_lock;
  const auto work = [&] {
    // The atomic increment hands each index to one worker, so writes to `outcomes` go to separate
    // elements and need no lock.
    for (std::size_t i = next++; i < count; i = next++) {
      try {
        outcomes[i] = one_run(i);
      } catch (...) {
        // An exception leaving a thread would terminate the test runner. The one kept is the first
        // to get the lock, not necessarily that of the lowest index, and the remaining runs still
        // go ahead.
        const std::lock_guard<std::mutex> guard(error_lock);
        if (!first_error) {
          first_error = std::current_exception();
        }
      }
    }
  };
  // With 3 runs and 8 processors, 3 threads start; with no runs, none do and the result is empty.
  std::vector<std::thread> workers(std::min(processors(), count));
  for (std::thread& worker : workers) {
    worker = std::thread(work);
  }
  for (std::thread& worker : workers) {
    worker.join();
  }
  if (first_error) {
    std::rethrow_exception(first_error);
  }
  return outcomes;
}

NamedFile::NamedFile(const std::string& name)
    : path_(::testing::TempDir() + "scheda_test." + std::to_string(::getpid()) +
            "." + name) {
  // Clears a leftover from an earlier process with the same id. Usually there is no such file, so
  // the result is ignored.
  static_cast<void>(std::remove(path_.c_str()));
}

NamedFile::~NamedFile() { static_cast<void>(std::remove(path_.c_str())); }

void NamedFile::write(std::string_view bytes) const {
  const Descriptor file = open_file(path(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (!write_all(file.get(), bytes)) {
    throw std::runtime_error("cannot write " + path_);
  }
}

std::string NamedFile::contents() const {
  const Descriptor file = open_file(path(), O_RDONLY);
  return rest_of(file.get());
}

std::optional<TerminalSession> TerminalSession::start(
    TerminalMode mode, Launch launch, std::string_view typed,
    const std::string& program) {
  std::optional<Terminal> terminal = make_terminal(mode);
  if (!terminal) {
    return std::nullopt;
  }
  if (!typed.empty() && (!write_all(terminal->user.get(), typed) ||
                         !holds_typed(*terminal, typed.size()))) {
    throw std::runtime_error("the terminal does not take what is typed");
  }
  const int device = terminal->program.get();
  launch.in = device;
  launch.out = launch.out == -1 ? device : launch.out;
  launch.err = launch.err == -1 ? device : launch.err;
  // Has to come before the close below, because `launch` refers to the terminal by descriptor
  // number alone.
  auto process = std::make_unique<Process>(program, launch);
  // Once the program alone holds its side, the screen ends when it does.
  terminal->program.close();
  return TerminalSession(std::move(terminal->user), std::move(process));
}

std::optional<Screen> run_at_terminal(std::string_view typed, Launch launch) {
  launch.controlling_terminal = true;
  std::optional<TerminalSession> session =
      TerminalSession::start(TerminalMode::kLine, std::move(launch), typed);
  if (!session) {
    return std::nullopt;
  }
  Screen screen;
  // Reading comes before waiting: a program with more output than the terminal holds would block
  // on its write and never end.
  screen.shown = read_up_to(session->keyboard(), std::string::npos);
  screen.ending = session->process().wait();
  return screen;
}

std::vector<std::string> terminal_environment(const char* term) {
  std::vector<std::string> variables;
  for (std::string& variable : inherited_environment()) {
    // The equals sign is part of the match, so TERMINFO= is kept while an old TERM= cannot compete
    // with the new one.
    if (!variable.starts_with("TERM=") && !variable.starts_with("COLORTERM=")) {
      variables.push_back(std::move(variable));
    }
  }
  if (term != nullptr) {
    variables.emplace_back(std::string("TERM=") + term);
    variables.emplace_back("COLORTERM=truecolor");
  }
  return variables;
}

std::vector<std::string> environment_with(
    const std::vector<std::string>& settings) {
  std::vector<std::string> variables = inherited_environment();
  // Appends without removing, so a variable already inherited under the same name appears twice.
  variables.insert(variables.end(), settings.begin(), settings.end());
  return variables;
}

std::vector<std::string> with_faults(std::vector<std::string> settings) {
  settings.emplace_back("LD_PRELOAD=" SCHEDA_FAULTS);
  return environment_with(settings);
}

std::optional<std::size_t> allocations_of(std::string_view input) {
  const std::string count_file =
      ::testing::TempDir() + "scheda_allocations." + std::to_string(::getpid());
  // A count left from an earlier call would otherwise pass for this run's when the library is not
  // loaded.
  static_cast<void>(std::remove(count_file.c_str()));
  run_scheda(
      input,
      {.environment = with_faults({"SCHEDA_COUNT_ALLOCATIONS=" + count_file})});
  std::ifstream file(count_file);
  std::size_t count = 0;
  if (!(file >> count)) {
    return std::nullopt;
  }
  static_cast<void>(std::remove(count_file.c_str()));
  return count;
}
