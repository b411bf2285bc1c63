#include <gtest/gtest.h>

#include <cstddef>
#include <deque>
#include <locale>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tests/helpers.hpp"
#include "tests/program/program.hpp"
#include "tests/program/whole_run.hpp"

namespace {

using namespace std::string_literals;

// The first byte of the input, whatever its value: a byte that is not
// white space to the reads starts the name, which comes back whole; one
// that is separates the answers, as it does anywhere. The byte order marks
// of UTF-8, UTF-16 and UTF-32 are bytes of the name like any other.
std::vector<RunCase> first_bytes() {
  std::vector<RunCase> runs;
  // The labels must outlive the table, which keeps pointers to them.
  static std::deque<std::string> labels;
  for (int value = 0; value < 256; ++value) {
    const char byte = static_cast<char>(value);
    const std::string hex = hex_digits(static_cast<unsigned>(value), 2);
    const std::string one(1, byte);
    if (std::isspace(byte, std::locale::classic())) {
      labels.push_back("separated_by_0x" + hex);
      std::string input = one;
      for (const std::string_view answer : {"abc", "17", "1.72"}) {
        input.append(answer).append(one);
      }
      runs.push_back({labels.back().c_str(), input, kTypedStudent, one});
    } else {
      labels.push_back("name_starting_0x" + hex);
      runs.push_back({labels.back().c_str(), one + "bc 17 1.72",
                      student_named(one + "bc"), ""});
    }
  }
  for (const auto& [label, mark] :
       {std::pair{"name_starting_with_the_utf8_mark", "\xef\xbb\xbf"s},
        std::pair{"name_starting_with_the_utf16le_mark", "\xff\xfe"s},
        std::pair{"name_starting_with_the_utf16be_mark", "\xfe\xff"s},
        std::pair{"name_starting_with_the_utf32le_mark", "\xff\xfe\0\0"s}}) {
    runs.push_back(
        {label, mark + "abc 17 1.72", student_named(mark + "abc"), ""});
  }
  return runs;
}

INSTANTIATE_TEST_SUITE_P(FirstBytes, WholeRun,
                         ::testing::ValuesIn(first_bytes()), ByLabel());

}  // namespace
