#ifndef SCHEDA_TESTS_HELPERS_HPP
#define SCHEDA_TESTS_HELPERS_HPP

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdlib>
#include <iostream>
#include <set>
#include <string>
#include <string_view>

// The label of row `index` of a table, checked as GoogleTest would check
// it: a C identifier, unique in its table. GoogleTest's own check aborts
// with its reason on standard error, which the build's test discovery
// does not show with its failure; this one says it on standard output too.
inline std::string checked_label(const std::string& label, std::size_t index) {
  // The rows of one table are named in turn, from index 0.
  static std::set<std::string> seen;
  if (index == 0) {
    seen.clear();
  }
  const bool identifier =
      !label.empty() &&
      std::isdigit(static_cast<unsigned char>(label.front())) == 0 &&
      std::ranges::all_of(label, [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_';
      });
  const char* why = nullptr;
  if (!identifier) {
    why =
        "is not a C identifier (letters, digits and underscores, not "
        "starting with a digit)";
  } else if (!seen.insert(label).second) {
    why = "is the label of an earlier row of its table too";
  }
  if (why != nullptr) {
    const std::string message = "The row label \"" + label + "\" (row " +
                                std::to_string(index) + ") " + why +
                                ": GoogleTest cannot name its test case.";
    // Flushed before the abort, which flushes nothing.
    std::cout << message << '\n' << std::flush;
    std::cerr << message << '\n' << std::flush;
    std::abort();
  }
  return label;
}

// Names each case of a parameterised test after the `label` of its row.
struct ByLabel {
  template <typename Info>
  std::string operator()(const Info& test) const {
    return checked_label(test.param.label, test.index);
  }
};

// `value` in hexadecimal, lowercase, in its last `digits` digits: the
// one table of hex digits for the tests' messages and row labels.
inline std::string hex_digits(unsigned value, std::size_t digits) {
  constexpr std::string_view kHex = "0123456789abcdef";
  std::string text(digits, '0');
  for (std::size_t i = digits; i > 0; --i, value >>= 4U) {
    text[i - 1] = kHex[value & 0xfU];
  }
  return text;
}

// Bytes as a failure message shows them: quoted, with control and
// non-ASCII bytes escaped, and a long text cut in the middle.
inline std::string printable(std::string_view bytes) {
  constexpr std::size_t kShown = 40;
  std::string text = "\"";
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes.size() > 2 * kShown && i == kShown) {
      text += "\" ... " + std::to_string(bytes.size() - (2 * kShown)) +
              " bytes ... \"";
      i = bytes.size() - kShown;
    }
    const auto byte = static_cast<unsigned char>(bytes[i]);
    if (byte == '\n') {
      text += "\\n";
    } else if (byte == '"' || byte == '\\') {
      text += '\\';
      text += bytes[i];
    } else if (byte < 0x20 || byte >= 0x7f) {
      text += "\\x" + hex_digits(byte, 2);
    } else {
      text += bytes[i];
    }
  }
  return text + "\"";
}

// Compares bytes, as EXPECT_PRED_FORMAT2(SameBytes, actual, expected). On a
// difference it shows where the two first differ, in printable() form,
// with some bytes before and after, and both sizes, however long the
// texts: a name of 100 000 bytes shows as a few lines.
inline ::testing::AssertionResult SameBytes(const char* actual_expression,
                                            const char* expected_expression,
                                            std::string_view actual,
                                            std::string_view expected) {
  if (actual == expected) {
    return ::testing::AssertionSuccess();
  }
  constexpr std::size_t kBefore = 20;
  constexpr std::size_t kShown = 60;
  const std::size_t at = static_cast<std::size_t>(
      std::ranges::mismatch(actual, expected).in1 - actual.begin());
  const std::size_t from = at > kBefore ? at - kBefore : 0;
  return ::testing::AssertionFailure()
         << actual_expression << " and " << expected_expression
         << " differ from byte " << at << " on. From byte " << from << ":\n  "
         << actual_expression << " (" << actual.size() << " bytes): "
         << printable(actual.substr(std::min(from, actual.size()), kShown))
         << "\n  " << expected_expression << " (" << expected.size()
         << " bytes): "
         << printable(expected.substr(std::min(from, expected.size()), kShown));
}

#endif  // SCHEDA_TESTS_HELPERS_HPP
