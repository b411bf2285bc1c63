#ifndef SCHEDA_TESTS_HELPERS_HPP
#define SCHEDA_TESTS_HELPERS_HPP

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

// Names each case of a parameterised test after the `label` of its row.
struct ByLabel {
  template <typename Info>
  std::string operator()(const Info& test) const {
    return test.param.label;
  }
};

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
      constexpr std::string_view kHex = "0123456789abcdef";
      text += "\\x";
      text += kHex[byte >> 4U];
      text += kHex[byte & 0xfU];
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
