#include "app/console_text.hpp"

#include <algorithm>
#include <cstring>
#include <iterator>

static constexpr char32_t kReplacement = 0xFFFD;

static bool is_high_half(char32_t unit) {
  return unit >= 0xD800 && unit < 0xDC00;
}
static bool is_low_half(char32_t unit) {
  return unit >= 0xDC00 && unit < 0xE000;
}

bool ConsoleText::ends_input(std::u16string_view units) const {
  return line_start_ && !units.empty() && units.front() == kCtrlZ;
}

// How many bytes `code` takes in UTF-8.
static constexpr std::size_t utf8_length(char32_t code) {
  if (code < 0x80) {
    return 1;
  }
  if (code < 0x800) {
    return 2;
  }
  return code < 0x10000 ? 3 : 4;
}

// What kMostBytes counts on: one unit makes at most kUnitBytes, whether a
// character below U+10000 or a lone half's U+FFFD; a pair's four bytes
// come from two units, or from a held half, whose U+FFFD then goes.
static_assert(utf8_length(0xFFFF) == ConsoleText::kUnitBytes &&
              utf8_length(kReplacement) == ConsoleText::kUnitBytes &&
              utf8_length(0x10FFFF) <= 2 * ConsoleText::kUnitBytes);

std::size_t ConsoleText::put_utf8(char32_t code, std::size_t size) {
  const std::size_t length = utf8_length(code);
  if (length == 1) {
    utf8_.at(size) = static_cast<char>(code);
    return size + 1;
  }
  static constexpr std::array<unsigned char, 5> kLead{0, 0, 0xC0, 0xE0, 0xF0};
  for (std::size_t at = length - 1; at > 0; --at) {
    utf8_.at(size + at) = static_cast<char>(0x80U | (code & 0x3FU));
    code >>= 6U;
  }
  utf8_.at(size) = static_cast<char>(kLead.at(length) | code);
  return size + length;
}

std::string_view ConsoleText::to_utf8(std::u16string_view units) {
  units = units.substr(0, kPiece);
  std::size_t size = 0;
  for (const char32_t unit : units) {
    if (high_ != 0) {
      const char32_t high = high_;
      high_ = 0;
      if (is_low_half(unit)) {
        size = put_utf8(0x10000 + ((high - 0xD800) << 10U) + (unit - 0xDC00),
                        size);
        continue;
      }
      size = put_utf8(kReplacement, size);
    }
    if (is_high_half(unit)) {
      high_ = static_cast<char16_t>(unit);
    } else {
      size = put_utf8(is_low_half(unit) ? kReplacement : unit, size);
    }
  }
  if (!units.empty()) {
    line_start_ =
        units.back() == u'\n' || (!line_input_ && units.back() == u'\r');
  }
  return {utf8_.data(), size};
}

// How a UTF-8 character starts with `byte`: its length, 0 for a byte that
// starts none, and the range of its second byte, which rules out the
// overlong forms, the surrogates and the codes beyond U+10FFFF.
struct Lead {
  std::size_t length;
  unsigned char low;
  unsigned char high;
};

static Lead lead_of(unsigned char byte) {
  if (byte < 0x80) {
    return {1, 0, 0};
  }
  if (byte < 0xC2) {
    return {0, 0, 0};
  }
  if (byte < 0xE0) {
    return {2, 0x80, 0xBF};
  }
  if (byte < 0xF0) {
    return {3, static_cast<unsigned char>(byte == 0xE0 ? 0xA0 : 0x80),
            static_cast<unsigned char>(byte == 0xED ? 0x9F : 0xBF)};
  }
  if (byte < 0xF5) {
    return {4, static_cast<unsigned char>(byte == 0xF0 ? 0x90 : 0x80),
            static_cast<unsigned char>(byte == 0xF4 ? 0x8F : 0xBF)};
  }
  return {0, 0, 0};
}

std::size_t ConsoleText::put_utf16(char32_t code, std::size_t size) {
  if (code < 0x10000) {
    utf16_.at(size) = static_cast<char16_t>(code);
    return size + 1;
  }
  code -= 0x10000;
  utf16_.at(size) = static_cast<char16_t>(0xD800 + (code >> 10U));
  utf16_.at(size + 1) = static_cast<char16_t>(0xDC00 + (code & 0x3FFU));
  return size + 2;
}

std::u16string_view ConsoleText::to_utf16(std::string_view bytes) {
  bytes = bytes.substr(0, kPiece);
  std::copy(bytes.begin(), bytes.end(),
            std::next(staged_.begin(), static_cast<std::ptrdiff_t>(held_)));
  const std::string_view all(staged_.data(), held_ + bytes.size());
  held_ = 0;
  std::size_t size = 0;
  for (std::size_t at = 0; at < all.size();) {
    const auto byte = static_cast<unsigned char>(all[at]);
    const Lead lead = lead_of(byte);
    if (lead.length == 0) {
      size = put_utf16(kReplacement, size);
      ++at;
      continue;
    }
    static constexpr std::array<unsigned char, 5> kLeadBits{0, 0x7F, 0x1F, 0x0F,
                                                            0x07};
    auto code = static_cast<char32_t>(byte & kLeadBits.at(lead.length));
    std::size_t length = 1;
    for (; length < lead.length && at + length < all.size(); ++length) {
      const auto next = static_cast<unsigned char>(all[at + length]);
      const bool second = length == 1;
      if (next < (second ? lead.low : 0x80) ||
          next > (second ? lead.high : 0xBF)) {
        break;
      }
      code = (code << 6U) | (next & 0x3FU);
    }
    if (length < lead.length && at + length == all.size()) {
      held_ = length;
      std::memmove(staged_.data(), all.substr(at).data(), held_);
      break;
    }
    size = put_utf16(length < lead.length ? kReplacement : code, size);
    at += length;
  }
  return {utf16_.data(), size};
}
