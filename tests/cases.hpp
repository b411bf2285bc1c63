#ifndef SCHEDA_TESTS_CASES_HPP
#define SCHEDA_TESTS_CASES_HPP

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
      text += "\" ... " + std::to_string(bytes.size() - 2 * kShown) +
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

#endif  // SCHEDA_TESTS_CASES_HPP
