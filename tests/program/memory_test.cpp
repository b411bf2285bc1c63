#include <sys/resource.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstddef>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "tests/helpers.hpp"
#include "tests/process.hpp"
#include "tests/program/program.hpp"

// Memory that runs out: under address-space limits, and at each allocation
// in turn.

namespace {

#if defined(SCHEDA_VALGRIND)
// Why valgrind, started on `program`, would not check the program under
// test itself, or nothing when it would, as tests/valgrind_reach.sh tells.
std::string why_not_under_valgrind(const std::string& program) {
  const Outcome outcome =
      run(SCHEDA_BASH, {.arguments = {SCHEDA_VALGRIND_REACH, program}});
  if (outcome.ending.status != 0 || !outcome.err.empty()) {
    return "valgrind_reach.sh failed: " + printable(outcome.err);
  }
  std::string why = outcome.out;
  if (!why.empty() && why.back() == '\n') {
    why.pop_back();
  }
  return why;
}
#endif

// A name whose memory runs out, and what the next reader of the input file
// then gets: the rest past what the reads took, as after a run that went
// through. Where memory runs out while the name is read, the reads stop
// inside it, at a point that depends on how the string grows, and the rest
// is `rest` after that part of the name.
struct MemoryCase {
  const char* label;
  std::size_t name_length;
  rlim_t memory_limit;
  std::string_view shown;
  std::string_view rest;
  bool stops_inside_the_name;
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
  const std::string input =
      std::string(c.name_length, 'n') + " 17 1.72\nrest\n";
  const Descriptor in = temporary_file(input);
  const Outcome outcome =
      run(scheda_exe(), {.in = in.get(), .memory_limit = c.memory_limit});
  EXPECT_PRED_FORMAT2(SameOutput, outcome.out, c.shown);
  EXPECT_PRED_FORMAT2(SameOutput, outcome.err, "scheda: out of memory\n");
  EXPECT_EQ(outcome.err_writes, 1U);
  EXPECT_EQ(outcome.ending.status, 1);
  const std::string rest = rest_of(in.get());
  if (c.stops_inside_the_name) {
    EXPECT_TRUE(rest.size() > c.rest.size() + 1 && input.ends_with(rest) &&
                rest.starts_with("n"))
        << "the reads did not stop inside the name: " << rest.size()
        << " bytes left";
  } else {
    EXPECT_PRED_FORMAT2(SameOutput, rest, c.rest);
  }
}

// A name whose read alone outgrows the limit: the prompts after it never
// show. And a 60 MiB name that is read whole (its buffer grows from 32 to
// 64 MiB, about 100 MiB at the peak) but leaves no room for even one copy of
// it in a record (124 MiB), after the age and height are read. The limit
// sits between the two with some 10 MiB to spare on either side, so that it
// holds however many copies are made and whatever the program's own
// start-up takes.
INSTANTIATE_TEST_SUITE_P(
    Names, OutOfMemory,
    ::testing::Values(MemoryCase{"while_reading", 48 * kMiB, 32 * kMiB,
                                 kBeforeTheName, " 17 1.72\nrest\n", true},
                      MemoryCase{"while_copying", 60 * kMiB, 112 * kMiB,
                                 kOpening, "\nrest\n", false}),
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

// A run needs little address space, as the README's "## Exit status" says,
// the debug build the most. A little more than that is enough: a program
// that set much more aside, such as room for a long name ahead of it,
// fails here.
TEST(OutOfMemory, NotForARunThatFitsItsLimit) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer reserves more address space than the "
                  "limit this test sets";
#endif
  constexpr rlim_t kLimit = 8 * kMiB;
  const Outcome outcome = run_scheda("abc 17 1.72", {.memory_limit = kLimit});
  EXPECT_TRUE(ran_through(outcome, kTypedRun))
      << "under a limit of " << kLimit << " bytes the program "
      << described(outcome) << sample_note(kTypedRun);
}

// However little memory there is, the program never aborts. The limits
// step through the whole start-up of both the dynamically linked debug
// program and the static release one, 4 KiB (a page) at a time: a fault
// may live in a narrow band of limits, as an abort in libstdc++ 16's start-up
// did, some 120 KiB wide.
TEST(OutOfMemory, NeverAbortsWhateverTheLimit) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer reserves more address space than the "
                  "limits this test sets";
#endif
#if defined(SCHEDA_COVERAGE)
  GTEST_SKIP() << "the coverage run-time crashes at exit when it has no "
                  "memory left to write the program's counts";
#endif
  constexpr rlim_t kStep = rlim_t{4} * 1024;
  constexpr rlim_t kLowest = kMiB;
  constexpr std::size_t kLimits = ((12 * kMiB - kLowest) / kStep) + 1;
  const auto limit = [](std::size_t i) { return kLowest + (i * kStep); };
  const std::vector<Outcome> outcomes =
      side_by_side(kLimits, [&](std::size_t i) {
        return run_scheda("abc 17 1.72", {.memory_limit = limit(i)});
      });
  for (std::size_t i = 0; i < kLimits; ++i) {
    EXPECT_TRUE(ends_soundly(outcomes[i], kTypedRun))
        << "under a limit of " << limit(i) << " bytes the program "
        << described(outcomes[i]) << sample_note(kTypedRun);
  }
}

// Every allocation of a run fails in turn, alone or with every later one,
// as when memory runs out at that point: the run goes through, or it says
// that memory ran out after a prefix of its ten lines, and status 1.
// Under memcheck too, where a stream left with a freed buffer would show.
struct AllocationCase {
  const char* label;
  SharedBytes input;
  SharedBytes student;
};

void PrintTo(const AllocationCase& c, std::ostream* os) {
  *os << c.label << " on " << printable(c.input.str());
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
  const std::optional<std::size_t> count = allocations_of(c.input.str());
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
    // It reads no inline information, which only names a report's frames,
    // and opens no debugger's channel: each start takes a fifth less.
    arguments = {"--quiet",
                 "--error-exitcode=99",
                 "--read-inline-info=no",
                 "--vgdb=no",
                 "--soname-synonyms=somalloc=nouserintercepts",
                 program};
    program = SCHEDA_VALGRIND;
#else
    GTEST_SKIP() << "valgrind is not installed";
#endif
  }
  const std::string ten_lines = std::string(kOpening) + c.student.str();
  // Run i fails allocation i + 1, and every later one where onwards is set;
  // each run reads the case's input from a file of its own.
  const bool onwards = failing == Failing::kOnwards;
  const std::string& input = c.input.str();
  const std::vector<Outcome> outcomes =
      side_by_side(*count, [&](std::size_t i) {
        std::vector<std::string> settings{"SCHEDA_FAIL_ALLOCATION=" +
                                          std::to_string(i + 1)};
        if (onwards) {
          settings.emplace_back("SCHEDA_FAIL_ONWARDS=1");
        }
        const Descriptor in = temporary_file(input);
        return run(program, {.in = in.get(),
                             .arguments = arguments,
                             .environment = with_faults(settings)});
      });
  std::size_t reported = 0;
  for (std::size_t i = 0; i < outcomes.size(); ++i) {
    const Outcome& outcome = outcomes[i];
    // valgrind writes to standard error too, if only an empty packet.
    const bool out_of_memory = reported_out_of_memory(
        outcome, ten_lines, under == Under::kMemcheck ? 0 : 1);
    reported += out_of_memory ? 1 : 0;
    EXPECT_TRUE(ran_through(outcome, ten_lines) || out_of_memory)
        << "with allocation " << i + 1 << " of " << *count << " failing"
        << (failing == Failing::kOnwards ? ", and every later one" : "")
        << ", the program " << described(outcome) << sample_note(ten_lines);
  }
  EXPECT_GT(reported, std::size_t{0}) << "no failed allocation was reported";
}

INSTANTIATE_TEST_SUITE_P(
    Runs, AllocationFailure,
    ::testing::Combine(
        ::testing::Values(AllocationCase{"nothing", "", kNothingRead},
                          AllocationCase{"short", "abc 17 1.72", kTypedStudent},
                          AllocationCase{"long_name",
                                         repeated("n", 100000) + " 17 1.72",
                                         student_named(repeated("n", 100000))}),
        ::testing::Values(Failing::kAlone, Failing::kOnwards),
        ::testing::Values(Under::kItself, Under::kMemcheck)),
    AllocationFailureName);

}  // namespace
