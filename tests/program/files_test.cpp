#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>
#include <string_view>

#include "tests/helpers.hpp"
#include "tests/process.hpp"
#include "tests/program/program.hpp"

// Named, appended and partly read files, long names read whole, and the
// standard streams in any of the runner's places.

namespace {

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
  EXPECT_PRED_FORMAT2(SameOutput, record.contents(), kTypedRun);
  EXPECT_PRED_FORMAT2(SameOutput, outcome.err, "");
  EXPECT_EQ(outcome.ending.status, 0);
  EXPECT_PRED_FORMAT2(SameOutput, rest_of(in.get()), "\nmore 99 3\n");
  EXPECT_PRED_FORMAT2(SameOutput, answers.contents(),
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
  EXPECT_PRED_FORMAT2(SameOutput, log.contents(),
                      old_lines + std::string(kTypedRun));
  EXPECT_PRED_FORMAT2(SameOutput, outcome.err, "");
  EXPECT_EQ(outcome.ending.status, 0);
}

// An input file of which someone has already read a first part, as in
// `{ read -r header; scheda; cat; } < file`: the program starts where the
// file stands, and leaves it right after what it read, counted from there.
// The first part may start with a hole, which costs no disk: the answers
// then stand gigabytes into the file, past the offsets that 32 bits hold.
struct OffsetCase {
  const char* label;
  std::string before;
  std::uint64_t hole = 0;
};

void PrintTo(const OffsetCase& c, std::ostream* os) {
  *os << c.label << ": " << c.hole << " bytes of hole and " << c.before.size()
      << " bytes read before";
}

class InputPastItsStart : public ::testing::TestWithParam<OffsetCase> {};

TEST_P(InputPastItsStart, LeavesTheRestAfterTheAnswers) {
  const OffsetCase& c = GetParam();
  const NamedFile file("answers_after_a_header.txt");
  file.write("");
  const Descriptor in = open_file(file.path(), O_RDWR | O_LARGEFILE);
  const std::string bytes = c.before + "abc 17 1.72\nmore 99 3\n";
  if (::pwrite64(in.get(), bytes.data(), bytes.size(),
                 static_cast<off64_t>(c.hole)) !=
      static_cast<ssize_t>(bytes.size())) {
    GTEST_SKIP() << "the temporary folder " << ::testing::TempDir()
                 << " takes no file that large: " << std::strerror(errno);
  }
  const auto start = static_cast<off64_t>(c.hole + c.before.size());
  ASSERT_EQ(::lseek64(in.get(), start, SEEK_SET), start);
  const Outcome outcome = run(scheda_exe(), {.in = in.get()});
  EXPECT_PRED_FORMAT2(SameOutput, outcome.out, kTypedRun);
  EXPECT_PRED_FORMAT2(SameOutput, outcome.err, "");
  EXPECT_EQ(outcome.ending.status, 0);
  EXPECT_EQ(::lseek64(in.get(), 0, SEEK_CUR), start + 11);
  EXPECT_PRED_FORMAT2(SameOutput, rest_of(in.get()), "\nmore 99 3\n");
}

constexpr std::uint64_t kGiB = std::uint64_t{1} << 30U;

// The stream reads a few KiB at a time: a first part longer than that puts
// the answers past the first buffer's worth of the file. Past 2 GiB an
// offset no longer fits a signed 32-bit number, and past 4 GiB no unsigned
// one; the answers across 2 GiB end past it.
INSTANTIATE_TEST_SUITE_P(
    Offsets, InputPastItsStart,
    ::testing::Values(OffsetCase{"one_byte", "#"},
                      OffsetCase{"a_header_line", "name age height\n"},
                      OffsetCase{"a_name_of_the_same_length", "xyz "},
                      OffsetCase{"more_than_a_buffer",
                                 repeated("h", 3 * kBuffer) + "\n"},
                      OffsetCase{"across_2_GiB", "\n", (2 * kGiB) - 6},
                      OffsetCase{"past_2_GiB", "\n", 2 * kGiB},
                      OffsetCase{"past_4_GiB", "\n", 4 * kGiB}),
    ByLabel());
// Names of some MiB, read and shown whole, byte for byte. Each byte of
// the name depends on its place, so that a byte lost, doubled or changed
// anywhere shows; the input is written and the output compared a piece at a
// time, so that the test holds none of them whole.
class LongName : public ::testing::TestWithParam<std::size_t> {};

std::string LongNameName(const ::testing::TestParamInfo<std::size_t>& test) {
  return std::to_string(test.param >> 20U) + "_MiB";
}

// `size` bytes of the long name from its byte `from` on: printable ASCII,
// never white space. The name is made of blocks of as many bytes as there
// are such characters, block k holding them all from the k-th on, round.
// It is built a block at a time: a byte at a time, a debug build takes
// seconds for 64 MiB.
std::string name_piece(std::size_t from, std::size_t size) {
  constexpr std::size_t kKinds = '~' - '!' + 1;
  static const std::string kTwice = [] {
    std::string twice;
    for (std::size_t i = 0; i < 2 * kKinds; ++i) {
      twice += static_cast<char>('!' + (i % kKinds));
    }
    return twice;
  }();
  std::string piece;
  piece.reserve(size);
  for (std::size_t place = from; piece.size() < size;) {
    const std::size_t block = place / kKinds;
    const std::size_t in_block = place % kKinds;
    const std::size_t take = std::min(kKinds - in_block, size - piece.size());
    piece.append(kTwice, (block + in_block) % kKinds, take);
    place += take;
  }
  return piece;
}

// The `size` bytes from byte `from` on of the ten lines that show a long
// name of `length` bytes.
std::string shown_piece(std::size_t from, std::size_t size,
                        std::size_t length) {
  constexpr std::string_view kAfter = sample_lines(7, 10);
  std::string piece;
  while (piece.size() < size) {
    const std::size_t place = from + piece.size();
    const std::size_t left = size - piece.size();
    if (place < kOpening.size()) {
      piece.append(kOpening.substr(place, left));
    } else if (const std::size_t in_name = place - kOpening.size();
               in_name < length) {
      piece.append(name_piece(in_name, std::min(left, length - in_name)));
    } else if (in_name == length) {
      piece += '\n';
    } else {
      piece.append(kAfter.substr(in_name - length - 1, left));
    }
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
  EXPECT_PRED_FORMAT2(SameOutput, outcome.err, "");
  EXPECT_EQ(outcome.ending.status, 0);

  ::lseek(out.get(), 0, SEEK_SET);
  const std::size_t size =
      kOpening.size() + length + 1 + sample_lines(7, 10).size();
  std::string shown(kPiece, '\0');
  std::size_t at = 0;
  while (at < size) {
    const ssize_t n = ::read(out.get(), shown.data(), kPiece);
    ASSERT_GT(n, 0) << "the output ends after " << at << " of " << size
                    << " bytes";
    const auto got = static_cast<std::size_t>(n);
    ASSERT_PRED_FORMAT2(SameOutput, std::string_view(shown).substr(0, got),
                        shown_piece(at, std::min(got, size - at), length))
        << "in the piece of the output from byte " << at << " on";
    at += got;
  }
  EXPECT_EQ(rest_of(out.get()), "") << "more than the ten lines";
}

constexpr std::size_t kMiB = std::size_t{1} << 20U;

INSTANTIATE_TEST_SUITE_P(Names, LongName,
                         ::testing::Values(kMiB, 16 * kMiB, 64 * kMiB),
                         LongNameName);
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
  EXPECT_PRED_FORMAT2(SameOutput, contents_of(out.get()), kTypedRun);
  EXPECT_EQ(contents_of(err.get()), "");
  EXPECT_EQ(outcome.ending.status, 0);
}

INSTANTIATE_TEST_SUITE_P(Runner, StandardPlaces,
                         ::testing::Values(PlacesCase{"in_place", {0, 1, 2}},
                                           PlacesCase{"rotated", {2, 0, 1}},
                                           PlacesCase{"swapped", {1, 0, 2}}),
                         ByLabel());

}  // namespace
