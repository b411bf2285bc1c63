#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/console_text.hpp"

// Turns a text made from the fuzzer's bytes between UTF-16 and UTF-8 with
// ConsoleText, in pieces cut where the bytes say, and checks what the
// pieces make in all against a plain conversion of the whole text.
//
// The first byte picks the way: even, console reads (UTF-16 to UTF-8);
// odd, console writes (UTF-8 to UTF-16). Its next bit, set, makes the
// reads those of a console out of line mode, where a CR ends a line.
// Then each four bytes are one step: a kind, a count and two bytes of
// value. A step adds a run of one kind of unit or character,
// count-dependent long, or ends the piece there ("cut"). A piece also
// ends after kPiece units or bytes, the most that one read or write
// takes, so that long runs make whole pieces.
// The text ends with a line end in a piece of its own, which gives out
// what the class holds at the end.

namespace {

constexpr char32_t kReplacement = 0xFFFD;
// How much text an input makes at most, to keep each run short.
constexpr std::size_t kMostText = 4 * ConsoleText::kPiece;

// A run of one to 2033 repeats: short runs from small counts, and runs of
// more than a piece from large ones.
std::size_t run_length(std::uint8_t count) {
  return 1 + ((std::size_t{count} * count) / 32);
}

struct Step {
  std::uint8_t kind;
  std::size_t length;
  std::uint16_t value;
};

// The steps after the first byte; a last, short group is left out.
std::vector<Step> steps_of(std::span<const std::uint8_t> data) {
  std::vector<Step> steps;
  for (; data.size() >= 4; data = data.subspan(4)) {
    steps.push_back(
        {data[0], run_length(data[1]),
         static_cast<std::uint16_t>(data[2] | (unsigned{data[3]} << 8U))});
  }
  return steps;
}

// Cuts `text` where `cuts` say and after every kPiece.
template <typename Char>
std::vector<std::basic_string_view<Char>> pieces_of(
    std::basic_string_view<Char> text, const std::vector<std::size_t>& cuts) {
  std::vector<std::basic_string_view<Char>> pieces;
  std::size_t from = 0;
  for (const std::size_t cut : cuts) {
    for (; cut - from > ConsoleText::kPiece; from += ConsoleText::kPiece) {
      pieces.push_back(text.substr(from, ConsoleText::kPiece));
    }
    pieces.push_back(text.substr(from, cut - from));
    from = cut;
  }
  return pieces;
}

template <typename Text>
void check_same(const char* what, const Text& made, const Text& expected) {
  if (made != expected) {
    const auto differs = std::mismatch(made.begin(), made.end(),
                                       expected.begin(), expected.end());
    std::cerr << what << " differs from the whole text's at "
              << (differs.first - made.begin()) << '\n';
    std::abort();
  }
}

void check(bool holds, const char* what) {
  if (!holds) {
    std::cerr << what << '\n';
    std::abort();
  }
}

// UTF-8 as the standard defines it, for any code of 21 bits: scalar
// values make well-formed text, surrogates and codes beyond U+10FFFF the
// ill-formed text of a careless encoder.
std::string utf8_of(char32_t code) {
  std::string bytes;
  if (code < 0x80) {
    bytes += static_cast<char>(code);
  } else if (code < 0x800) {
    bytes += static_cast<char>(0xC0U | (code >> 6U));
    bytes += static_cast<char>(0x80U | (code & 0x3FU));
  } else if (code < 0x10000) {
    bytes += static_cast<char>(0xE0U | (code >> 12U));
    bytes += static_cast<char>(0x80U | ((code >> 6U) & 0x3FU));
    bytes += static_cast<char>(0x80U | (code & 0x3FU));
  } else {
    bytes += static_cast<char>(0xF0U | (code >> 18U));
    bytes += static_cast<char>(0x80U | ((code >> 12U) & 0x3FU));
    bytes += static_cast<char>(0x80U | ((code >> 6U) & 0x3FU));
    bytes += static_cast<char>(0x80U | (code & 0x3FU));
  }
  return bytes;
}

// `code` in `length` bytes, longer than UTF-8 allows where `length` is
// more than it needs: an overlong form.
std::string overlong_of(char32_t code, std::size_t length) {
  static constexpr std::array<unsigned, 5> kLead{0, 0, 0xC0, 0xE0, 0xF0};
  std::string bytes(length, '\0');
  for (std::size_t at = length - 1; at > 0; --at) {
    bytes[at] = static_cast<char>(0x80U | (code & 0x3FU));
    code >>= 6U;
  }
  bytes[0] = static_cast<char>(kLead.at(length) | code);
  return bytes;
}

bool is_scalar(char32_t code) {
  return code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF);
}

void append_utf16(std::u16string& units, char32_t code) {
  if (code < 0x10000) {
    units += static_cast<char16_t>(code);
  } else {
    units += static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10U));
    units += static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FFU));
  }
}

bool is_high(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool is_low(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// The whole of `units` in UTF-8: a pair makes its character, and a lone
// half U+FFFD.
std::string reference_utf8(std::u16string_view units) {
  std::string bytes;
  for (std::size_t at = 0; at < units.size(); ++at) {
    const char16_t unit = units[at];
    if (is_high(unit) && at + 1 < units.size() && is_low(units[at + 1])) {
      bytes += utf8_of(0x10000 + ((unit - 0xD800U) << 10U) +
                       (units[at + 1] - 0xDC00U));
      ++at;
    } else {
      bytes += utf8_of(is_high(unit) || is_low(unit) ? kReplacement : unit);
    }
  }
  return bytes;
}

// The bytes of `part`, one to three, as a number.
std::size_t packed(std::string_view part) {
  std::size_t key = 0;
  for (const char byte : part) {
    key = (key << 8U) | static_cast<unsigned char>(byte);
  }
  return key;
}

// Whether `part` is a proper start of the UTF-8 of a scalar value, bytes
// that may yet become a character: every such start, of every scalar
// value, is marked in a table by its length and its bytes.
bool starts_a_character(std::string_view part) {
  static const std::array<std::vector<bool>, 4> starts = [] {
    std::array<std::vector<bool>, 4> all;
    for (std::size_t length = 1; length < all.size(); ++length) {
      all.at(length).resize(std::size_t{1} << (8 * length));
    }
    for (char32_t code = 0x80; code <= 0x10FFFF; ++code) {
      if (is_scalar(code)) {
        const std::string bytes = utf8_of(code);
        for (std::size_t length = 1; length < bytes.size(); ++length) {
          all.at(length).at(packed(std::string_view(bytes).substr(0, length))) =
              true;
        }
      }
    }
    return all;
  }();
  return part.size() < starts.size() && starts.at(part.size()).at(packed(part));
}

// Whether `bytes` are the UTF-8 of a scalar value, and which: the bits
// that the bytes would carry, and the same bytes back from them.
bool whole_character(std::string_view bytes, char32_t& code) {
  static constexpr std::array<unsigned, 5> kLeadBits{0, 0x7F, 0x1F, 0x0F, 0x07};
  code = static_cast<unsigned char>(bytes[0]) & kLeadBits.at(bytes.size());
  for (const char byte : bytes.substr(1)) {
    code = (code << 6U) | (static_cast<unsigned char>(byte) & 0x3FU);
  }
  return is_scalar(code) && utf8_of(code) == bytes;
}

// The whole of `bytes` in UTF-16. Where no character starts, U+FFFD
// stands for the longest start of one, or for one byte where none is
// there: the maximal subparts of the Unicode standard.
std::u16string reference_utf16(std::string_view bytes) {
  std::u16string units;
  while (!bytes.empty()) {
    char32_t code = kReplacement;
    std::size_t taken = 1;
    for (std::size_t length = 1;
         length <= std::min<std::size_t>(4, bytes.size()); ++length) {
      const std::string_view part = bytes.substr(0, length);
      char32_t whole = 0;
      if (whole_character(part, whole)) {
        code = whole;
        taken = length;
        break;
      }
      if (!starts_a_character(part)) {
        break;
      }
      taken = length;
    }
    append_utf16(units, code);
    bytes.remove_prefix(taken);
  }
  return units;
}

// A console read's text: the kinds of unit that make 1, 2, 3 or no bytes
// each, halves that pair or not, and any unit.
void add_units(std::u16string& units, const Step& step,
               std::vector<std::size_t>& cuts) {
  const std::uint16_t value = step.value;
  std::u16string one;
  switch (step.kind % 8) {
    case 0:
      one = static_cast<char16_t>(value & 0x7FU);
      break;
    case 1:
      one = static_cast<char16_t>(0x80U + (value % 0x780U));
      break;
    case 2:
      // Below the halves, or above them.
      one = static_cast<char16_t>((value & 1U) == 0 ? 0x800U + (value % 0xD000U)
                                                    : 0xE000U | value);
      break;
    case 3:
      one = static_cast<char16_t>(0xD800U + (value & 0x3FFU));
      break;
    case 4:
      one = static_cast<char16_t>(0xDC00U + (value & 0x3FFU));
      break;
    case 5:
      append_utf16(one, 0x10000U + (value * 16U));
      break;
    case 6:
      one = static_cast<char16_t>(value);
      break;
    default:
      cuts.push_back(units.size());
      return;
  }
  for (std::size_t n = 0; n < step.length && units.size() < kMostText; ++n) {
    units += one;
  }
}

// A console write's text: characters of each length, and each way that
// UTF-8 is ill-formed.
void add_bytes(std::string& bytes, const Step& step,
               std::vector<std::size_t>& cuts) {
  const std::uint16_t value = step.value;
  std::string one;
  switch (step.kind % 9) {
    case 0:
      one = static_cast<char>(value & 0x7FU);
      break;
    case 1:
      // Two or three bytes, surrogates included.
      one = utf8_of(0x80U + (value % 0xFF80U));
      break;
    case 2:
      // Four bytes, codes beyond U+10FFFF included.
      one = utf8_of(0x10000U + (char32_t{value} * 30U));
      break;
    case 3:
      one = overlong_of(value & 0x7FFU, 2 + ((value >> 11U) % 3));
      break;
    case 4:
      one = static_cast<char>(0x80U | (value & 0x3FU));
      break;
    case 5:
      one = static_cast<char>(0xC0U | (value & 0x3FU));
      break;
    case 6:
      // A character broken off after one to three bytes.
      one = utf8_of(0x800U + (value * 17U)).substr(0, 1 + ((value >> 8U) % 3));
      break;
    case 7:
      one = static_cast<char>(value & 0xFFU);
      break;
    default:
      cuts.push_back(bytes.size());
      return;
  }
  for (std::size_t n = 0; n < step.length && bytes.size() < kMostText; ++n) {
    bytes += one;
  }
}

void fuzz_reads(const std::vector<Step>& steps, bool line_input) {
  std::u16string units;
  std::vector<std::size_t> cuts;
  for (const Step& step : steps) {
    add_units(units, step, cuts);
  }
  cuts.push_back(units.size());
  units += u'\n';
  cuts.push_back(units.size());
  ConsoleText text;
  text.set_line_input(line_input);
  std::string made;
  bool line_start = true;
  for (const std::u16string_view piece :
       pieces_of(std::u16string_view(units), cuts)) {
    check(text.ends_input(piece) ==
              (line_start && !piece.empty() && piece[0] == ConsoleText::kCtrlZ),
          "ends_input is wrong");
    const std::string_view bytes = text.to_utf8(piece);
    check(bytes.size() <= ConsoleText::kMostBytes,
          "a piece makes more than kMostBytes");
    made += bytes;
    if (!piece.empty()) {
      line_start =
          piece.back() == u'\n' || (!line_input && piece.back() == u'\r');
    }
    check(text.at_line_start() == line_start, "at_line_start is wrong");
  }
  check_same("UTF-8 read", made, reference_utf8(units));
}

void fuzz_writes(const std::vector<Step>& steps) {
  std::string bytes;
  std::vector<std::size_t> cuts;
  for (const Step& step : steps) {
    add_bytes(bytes, step, cuts);
  }
  cuts.push_back(bytes.size());
  bytes += '\n';
  cuts.push_back(bytes.size());
  ConsoleText text;
  std::u16string made;
  for (const std::string_view piece :
       pieces_of(std::string_view(bytes), cuts)) {
    made += text.to_utf16(piece);
  }
  check_same("UTF-16 written", made, reference_utf16(bytes));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  if (size == 0) {
    return 0;
  }
  const std::span<const std::uint8_t> all(data, size);
  const std::vector<Step> steps = steps_of(all.subspan(1));
  if ((all[0] & 1U) == 0) {
    fuzz_reads(steps, (all[0] & 2U) == 0);
  } else {
    fuzz_writes(steps);
  }
  return 0;
}
