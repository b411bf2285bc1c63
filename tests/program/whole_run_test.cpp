#include "tests/program/whole_run.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "tests/helpers.hpp"
#include "tests/process.hpp"
#include "tests/program/program.hpp"

// Whole runs on the inputs that users give.

void PrintTo(const RunCase& c, std::ostream* os) {
  *os << c.label << " on " << printable(c.input.str());
}

namespace {

using namespace std::string_literals;

TEST_P(WholeRun, WritesTenLinesLeavesTheRestAndExitsZero) {
  const RunCase& c = GetParam();
  const Descriptor in = temporary_file(c.input.str());
  const Outcome outcome = run(scheda_exe(), {.in = in.get()});
  EXPECT_PRED_FORMAT2(SameOutput, outcome.out,
                      std::string(kOpening) + c.student.str());
  EXPECT_PRED_FORMAT2(SameOutput, outcome.err, "");
  EXPECT_EQ(outcome.ending.status, 0);
  EXPECT_FALSE(outcome.held_open)
      << "the program left a process behind holding its output";
  EXPECT_PRED_FORMAT2(SameOutput, rest_of(in.get()), c.rest.str());
}

// The student lines for the height `altezza` as the program shows it, with
// the name and age of the sample run.
std::string student_tall(const std::string& altezza) {
  return "abc\n17\n" + altezza + "\nQuirbatelli\n";
}

// The stream reads a few KiB at a time: a long rest must come back whole.
// It starts as a string, not a literal: for "\n" + std::string(...), GCC 12
// at -O3 warns of a memcpy larger than any object, a false finding.
const std::string kLongRest =
    std::string(1, '\n') + repeated("r", 100000) + "\n";

INSTANTIATE_TEST_SUITE_P(
    Inputs, WholeRun,
    ::testing::Values(
        RunCase{"one_line", "abc 17 1.72", kTypedStudent, ""},
        RunCase{"one_per_line", "abc\n17\n1.72\n", kTypedStudent, "\n"},
        RunCase{"any_white_space", "\t abc\r\n\v\f 17\n\n1.72  \n",
                kTypedStudent, "  \n"},
        RunCase{"extra_input_left", "abc 17 1.72\nmore 99 3\n", kTypedStudent,
                "\nmore 99 3\n"},
        // A file with CR LF line ends: a CR is white space to the reads, and
        // the rest is left from the CR after the height on.
        RunCase{"crlf_lines_left", "abc\r\n17\r\n1.72\r\nmore\r\n",
                kTypedStudent, "\r\nmore\r\n"},
        RunCase{"longer_than_a_buffer", "abc 17 1.72" + kLongRest,
                kTypedStudent, kLongRest},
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
        RunCase{"signs", "abc +17 +1.72", kTypedStudent, ""},
        RunCase{"age_leading_zero_is_decimal", "abc 017 1.72", kTypedStudent,
                ""},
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
        RunCase{"name_long", repeated("n", 100000) + " 17 1.72",
                student_named(repeated("n", 100000)), ""},
        // Names about the size of the program's output buffer.
        RunCase{"name_a_byte_short_of_the_buffer",
                repeated("n", kBuffer - 1) + " 17 1.72",
                student_named(repeated("n", kBuffer - 1)), ""},
        RunCase{"name_filling_the_buffer", repeated("n", kBuffer) + " 17 1.72",
                student_named(repeated("n", kBuffer)), ""},
        RunCase{"name_a_byte_over_the_buffer",
                repeated("n", kBuffer + 1) + " 17 1.72",
                student_named(repeated("n", kBuffer + 1)), ""}),
    ByLabel());

}  // namespace
