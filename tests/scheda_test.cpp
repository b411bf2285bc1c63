#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "tests/by_label.hpp"

// These tests run the built program as its own process, as a user or a
// script would, and compare its output byte for byte.

namespace {

constexpr std::string_view kOpening =
    "Ruvano\n10\n1.85\nnome\neuta\naltezzza\n";

struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
};

// An open file, closed when it goes out of scope. By default an unnamed
// temporary file, which is removed then.
class File {
 public:
  File() : File(std::tmpfile()) {}
  explicit File(std::string_view bytes) : File() {
    if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size() ||
        std::fflush(file_) != 0) {
      throw std::runtime_error("cannot write a temporary file");
    }
    std::rewind(file_);
  }
  File(const char* path, const char* mode) : File(std::fopen(path, mode)) {}
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File() { static_cast<void>(std::fclose(file_)); }

  [[nodiscard]] int fd() const { return fileno(file_); }

  // Everything in the file, from its start.
  [[nodiscard]] std::string contents() const {
    std::string text;
    std::array<char, 65536> chunk{};
    ::lseek(fd(), 0, SEEK_SET);
    ssize_t n = 0;
    while ((n = ::read(fd(), chunk.data(), chunk.size())) > 0) {
      text.append(chunk.data(), static_cast<std::size_t>(n));
    }
    return text;
  }

 private:
  explicit File(std::FILE* file) : file_(file) {
    if (file_ == nullptr) {
      throw std::runtime_error("cannot open a file");
    }
  }

  std::FILE* file_;
};

// The program under test: the build's own, or the one named by the
// environment variable SCHEDA_EXE (to test another build of it).
const char* scheda_exe() {
  const char* path = std::getenv("SCHEDA_EXE");
  return path != nullptr ? path : SCHEDA_EXE;
}

// How to start the program: what its standard input reads, an address-space
// limit (as `ulimit -v` sets) when not 0, and its command-line arguments.
struct Launch {
  int in = -1;
  rlim_t memory_limit = 0;
  std::vector<const char*> arguments{};
};

// Starts the program with `out` and `err` as its standard output and error.
pid_t start_scheda(const Launch& launch, int out, int err) {
  std::vector<std::string> words{scheda_exe()};
  words.insert(words.end(), launch.arguments.begin(), launch.arguments.end());
  std::vector<char*> argv;
  argv.reserve(words.size() + 1);
  for (std::string& word : words) {
    argv.push_back(word.data());
  }
  argv.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (launch.memory_limit != 0) {
      const rlimit limit{launch.memory_limit, launch.memory_limit};
      ::setrlimit(RLIMIT_AS, &limit);
    }
    ::dup2(launch.in, STDIN_FILENO);
    ::dup2(out, STDOUT_FILENO);
    ::dup2(err, STDERR_FILENO);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  return pid;
}

int wait_for(pid_t pid) {
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

Outcome run_scheda(const Launch& launch) {
  File out;
  File err;
  Outcome outcome;
  outcome.status = wait_for(start_scheda(launch, out.fd(), err.fd()));
  outcome.out = out.contents();
  outcome.err = err.contents();
  return outcome;
}

Outcome run_scheda(std::string_view input, Launch launch = {}) {
  const File in(input);
  launch.in = in.fd();
  return run_scheda(launch);
}

// One run: the bytes on standard input and the four student lines expected.
struct RunCase {
  const char* label;
  std::string input;
  std::string student;
};

class WholeRun : public ::testing::TestWithParam<RunCase> {};

TEST_P(WholeRun, WritesTenLinesAndExitsZero) {
  const RunCase& c = GetParam();
  const Outcome outcome = run_scheda(c.input);
  EXPECT_EQ(outcome.out, std::string(kOpening) + c.student);
  EXPECT_EQ(outcome.err, "");
  EXPECT_EQ(outcome.status, 0);
}

using namespace std::string_literals;

INSTANTIATE_TEST_SUITE_P(
    Inputs, WholeRun,
    ::testing::Values(
        RunCase{"one_line", "abc 17 1.72", "abc\n17\n1.72\nQuirbatelli\n"},
        RunCase{"one_per_line", "abc\n17\n1.72\n",
                "abc\n17\n1.72\nQuirbatelli\n"},
        RunCase{"any_white_space", "\t abc\r\n\v\f 17\n\n1.72  \n",
                "abc\n17\n1.72\nQuirbatelli\n"},
        RunCase{"extra_input_ignored", "abc 17 1.72 def 99 3",
                "abc\n17\n1.72\nQuirbatelli\n"},
        RunCase{"nothing", "", "Ruvano\n10\n1.85\nQuirbatelli\n"},
        RunCase{"only_blanks", " \n\t ", "Ruvano\n10\n1.85\nQuirbatelli\n"},
        RunCase{"name_only", "abc", "abc\n10\n1.85\nQuirbatelli\n"},
        RunCase{"name_and_age", "abc 17", "abc\n17\n1.85\nQuirbatelli\n"},
        RunCase{"age_not_a_number", "abc def 17 1.72",
                "abc\n0\n1.85\nQuirbatelli\n"},
        RunCase{"age_with_fraction", "abc 17.5", "abc\n17\n0.5\nQuirbatelli\n"},
        RunCase{"age_negative", "abc -3 1.72", "abc\n-3\n1.72\nQuirbatelli\n"},
        RunCase{"signs", "abc +17 +1.72", "abc\n17\n1.72\nQuirbatelli\n"},
        RunCase{"age_leading_zero_is_decimal", "abc 017 1.72",
                "abc\n17\n1.72\nQuirbatelli\n"},
        RunCase{"age_hex_is_not_read", "abc 0x1A 1.72",
                "abc\n0\n0\nQuirbatelli\n"},
        RunCase{"age_too_large", "abc 99999999999 1.72",
                "abc\n2147483647\n1.85\nQuirbatelli\n"},
        RunCase{"age_too_small", "abc -99999999999 1.72",
                "abc\n-2147483648\n1.85\nQuirbatelli\n"},
        RunCase{"age_largest", "abc 2147483647 1.72",
                "abc\n2147483647\n1.72\nQuirbatelli\n"},
        RunCase{"height_comma", "abc 17 1,72", "abc\n17\n1\nQuirbatelli\n"},
        RunCase{"height_not_a_number", "abc 17 xyz",
                "abc\n17\n0\nQuirbatelli\n"},
        RunCase{"height_nan_is_not_read", "abc 17 nan",
                "abc\n17\n0\nQuirbatelli\n"},
        RunCase{"height_whole", "abc 17 180", "abc\n17\n180\nQuirbatelli\n"},
        RunCase{"height_leading_point", "abc 17 .5",
                "abc\n17\n0.5\nQuirbatelli\n"},
        RunCase{"height_exponent", "abc 17 2e6",
                "abc\n17\n2e+06\nQuirbatelli\n"},
        RunCase{"height_small", "abc 17 1E-5", "abc\n17\n1e-05\nQuirbatelli\n"},
        RunCase{"height_too_large", "abc 17 1e39",
                "abc\n17\n3.40282e+38\nQuirbatelli\n"},
        RunCase{"height_too_small", "abc 17 -1e39",
                "abc\n17\n-3.40282e+38\nQuirbatelli\n"},
        RunCase{"name_not_ascii", "Jos\xc3\xa9\xa0\xff 17 1.72",
                "Jos\xc3\xa9\xa0\xff\n17\n1.72\nQuirbatelli\n"},
        RunCase{"name_with_nul", "a\0b 17 1.72"s,
                "a\0b\n17\n1.72\nQuirbatelli\n"s},
        RunCase{"name_long", std::string(100000, 'n') + " 17 1.72",
                std::string(100000, 'n') + "\n17\n1.72\nQuirbatelli\n"}),
    ByLabel());

TEST(WholeRun, IgnoresArguments) {
  const Outcome outcome =
      run_scheda("abc 17 1.72", {.arguments = {"--help", "-x", "file"}});
  EXPECT_EQ(outcome.out,
            std::string(kOpening) + "abc\n17\n1.72\nQuirbatelli\n");
  EXPECT_EQ(outcome.status, 0);
}

// Reads from `fd` until `expected` has arrived, or fails after a generous
// deadline (a program that waits for input before showing its prompt never
// sends it). Returns what arrived.
std::string read_until(int fd, std::string_view expected) {
  std::string got;
  std::array<char, 4096> chunk{};
  while (got.size() < expected.size()) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 10000) <= 0) {
      break;
    }
    const ssize_t n = ::read(fd, chunk.data(), chunk.size());
    if (n <= 0) {
      break;
    }
    got.append(chunk.data(), static_cast<std::size_t>(n));
  }
  return got;
}

// At a console, each prompt must be on the screen before the program waits
// for its answer, and nothing more may come before the answer is typed.
TEST(Dialogue, ShowsEachPromptBeforeItsRead) {
  std::array<int, 2> to_child{};
  std::array<int, 2> from_child{};
  ASSERT_EQ(::pipe(to_child.data()), 0);
  ASSERT_EQ(::pipe(from_child.data()), 0);
  const File err;
  const pid_t pid = start_scheda({.in = to_child[0]}, from_child[1], err.fd());
  ::close(to_child[0]);
  ::close(from_child[1]);
  const int input = to_child[1];
  const int output = from_child[0];

  EXPECT_EQ(read_until(output, "Ruvano\n10\n1.85\nnome\n"),
            "Ruvano\n10\n1.85\nnome\n");
  ASSERT_EQ(::write(input, "abc\n", 4), 4);
  EXPECT_EQ(read_until(output, "euta\n"), "euta\n");
  ASSERT_EQ(::write(input, "17\n", 3), 3);
  EXPECT_EQ(read_until(output, "altezzza\n"), "altezzza\n");
  ASSERT_EQ(::write(input, "1.72\n", 5), 5);
  ::close(input);
  EXPECT_EQ(read_until(output, "abc\n17\n1.72\nQuirbatelli\n"),
            "abc\n17\n1.72\nQuirbatelli\n");
  std::array<char, 16> rest{};
  EXPECT_EQ(::read(output, rest.data(), rest.size()), 0);
  ::close(output);
  EXPECT_EQ(wait_for(pid), 0);
}

// The stream failures that are not input: the run stops with status 1 and a
// message, and no student is shown.
TEST(StreamFailure, WriteErrorOnStandardOutput) {
  const File in("abc 17 1.72");
  const File err;
  const File full("/dev/full", "w");
  const int status =
      wait_for(start_scheda({.in = in.fd()}, full.fd(), err.fd()));
  EXPECT_EQ(err.contents(), "scheda: write error\n");
  EXPECT_EQ(status, 1);
}

TEST(StreamFailure, ReadErrorOnStandardInput) {
  const File folder("/", "r");
  const Outcome outcome = run_scheda(Launch{.in = folder.fd()});
  EXPECT_EQ(outcome.out, "Ruvano\n10\n1.85\nnome\n");
  EXPECT_EQ(outcome.err, "scheda: read error\n");
  EXPECT_EQ(outcome.status, 1);
}

struct MemoryCase {
  const char* label;
  std::size_t name_length;
  rlim_t memory_limit;
  std::string_view shown;
};

class OutOfMemory : public ::testing::TestWithParam<MemoryCase> {};

constexpr rlim_t kMiB = rlim_t{1} << 20U;

TEST_P(OutOfMemory, StopsWithoutShowingACutName) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer reserves more address space than the "
                  "limit this test sets";
#endif
  const MemoryCase& c = GetParam();
  const Outcome outcome =
      run_scheda(std::string(c.name_length, 'n') + " 17 1.72",
                 {.memory_limit = c.memory_limit});
  EXPECT_EQ(outcome.out, c.shown);
  EXPECT_EQ(outcome.err, "scheda: out of memory\n");
  EXPECT_EQ(outcome.status, 1);
}

// A name whose read alone outgrows the limit, and one that is read whole
// (its buffer fits exactly) but whose copies into the records do not fit.
INSTANTIATE_TEST_SUITE_P(
    Names, OutOfMemory,
    ::testing::Values(MemoryCase{"while_reading", 48 * kMiB, 32 * kMiB,
                                 "Ruvano\n10\n1.85\nnome\n"},
                      MemoryCase{"while_copying", 15 * (std::size_t{1} << 21U),
                                 96 * kMiB, kOpening}),
    ByLabel());

}  // namespace
