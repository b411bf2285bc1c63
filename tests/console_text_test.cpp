#include "app/console_text.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "tests/helpers.hpp"

// The text of a Windows console, turned between UTF-16 and UTF-8 in the
// pieces that the console's reads and writes give: each row is a run of
// pieces into one object, and what they make in all.

std::string hex_units(std::u16string_view units) {
  std::string shown;
  for (const char16_t unit : units) {
    shown += ' ' + hex_digits(unit, 4);
  }
  return shown;
}

// The units in hex, a run of one unit as the unit and its count, so that
// a row of whole pieces shows in a line.
std::string unit_runs(std::u16string_view units) {
  std::string shown;
  while (!units.empty()) {
    const std::size_t run =
        std::min(units.find_first_not_of(units.front()), units.size());
    shown += hex_units(units.substr(0, 1));
    if (run > 1) {
      shown += " x" + std::to_string(run);
    }
    units.remove_prefix(run);
  }
  return shown;
}

constexpr std::size_t kPiece = ConsoleText::kPiece;
constexpr char16_t kR = 0xFFFD;

// `count` copies of `text`.
template <typename Char>
std::basic_string<Char> repeated(std::basic_string_view<Char> text,
                                 std::size_t count) {
  std::basic_string<Char> all;
  for (std::size_t n = 0; n < count; ++n) {
    all += text;
  }
  return all;
}

// Each row reads in line mode unless `line_input` is false, as at a
// console that a program left without ENABLE_LINE_INPUT.
struct ReadCase {
  const char* label;
  std::vector<std::u16string> pieces;
  std::string utf8;
  bool line_start;
  bool line_input = true;
};

void PrintTo(const ReadCase& c, std::ostream* os) {
  *os << c.label << ":";
  for (const std::u16string& piece : c.pieces) {
    *os << " [" << unit_runs(piece) << " ]";
  }
}

class ConsoleRead : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ConsoleRead, MakesUtf8) {
  ConsoleText text;
  text.set_line_input(GetParam().line_input);
  std::string utf8;
  for (const std::u16string& piece : GetParam().pieces) {
    utf8 += text.to_utf8(piece);
  }
  EXPECT_PRED_FORMAT2(SameBytes, utf8, GetParam().utf8);
  EXPECT_EQ(text.at_line_start(), GetParam().line_start);
}

INSTANTIATE_TEST_SUITE_P(
    Pieces, ConsoleRead,
    ::testing::Values(
        ReadCase{"ascii_line", {u"abc 17 1.72\r\n"}, "abc 17 1.72\r\n", true},
        ReadCase{"nothing_yet", {}, "", true},
        ReadCase{"empty_piece_keeps_the_line", {u"ab", u""}, "ab", false},
        ReadCase{"line_cut_by_the_buffer", {u"abc"}, "abc", false},
        ReadCase{
            "line_ended_by_the_next_piece", {u"ab", u"c\n"}, "abc\n", true},
        ReadCase{"two_and_three_bytes",
                 {u"Zo\u00eb \u0396\u03c9\u03ae \u540d\u524d"},
                 "Zo\xc3\xab \xce\x96\xcf\x89\xce\xae \xe5\x90\x8d\xe5\x89\x8d",
                 false},
        ReadCase{"pair", {u"\U0001F600"}, "\xf0\x9f\x98\x80", false},
        ReadCase{"pair_cut_by_the_buffer",
                 {u"a\xd83d", u"\xde00\n"},
                 "a\xf0\x9f\x98\x80\n",
                 true},
        ReadCase{"highest_pair", {u"\U0010FFFF"}, "\xf4\x8f\xbf\xbf", false},
        ReadCase{"lone_high_half",
                 {u"\xd83d"
                  u"a"},
                 "\xef\xbf\xbd"
                 "a",
                 false},
        ReadCase{"lone_high_half_before_a_pair",
                 {u"\xd83d\xd83d\xde00"},
                 "\xef\xbf\xbd\xf0\x9f\x98\x80",
                 false},
        ReadCase{"lone_high_half_at_a_cut",
                 {u"\xd83d", u"b"},
                 "\xef\xbf\xbd"
                 "b",
                 false},
        ReadCase{"lone_high_half_before_a_full_piece_of_three_bytes",
                 {std::u16string(kPiece - 1, u'a').append(u"\xd83d"),
                  repeated<char16_t>(u"\u540d", kPiece)},
                 std::string(kPiece - 1, 'a')
                     .append("\xef\xbf\xbd")
                     .append(repeated<char>("\xe5\x90\x8d", kPiece)),
                 false},
        ReadCase{"lone_high_half_before_a_full_piece_of_lone_low_halves",
                 {std::u16string(u"\xd83d"),
                  std::u16string(u"\u540d").append(kPiece - 1, u'\xde00')},
                 std::string("\xef\xbf\xbd\xe5\x90\x8d")
                     .append(repeated<char>("\xef\xbf\xbd", kPiece - 1)),
                 false},
        ReadCase{"lone_low_half", {u"a\xde00"}, "a\xef\xbf\xbd", false},
        ReadCase{"ctrl_z_mid_line", {u"ab\x1a\r\n"}, "ab\x1a\r\n", true},
        ReadCase{"one_piece_at_most",
                 {std::u16string(kPiece + 1, u'a')},
                 std::string(kPiece, 'a'),
                 false},
        ReadCase{"line_cut_between_cr_and_lf", {u"abc\r"}, "abc\r", false},
        ReadCase{"cr_ending_a_line_without_line_input",
                 {u"abc 17 1.72\r"},
                 "abc 17 1.72\r",
                 true,
                 false},
        ReadCase{"keys_one_by_one_without_line_input",
                 {u"a", u"b", u"\r"},
                 "ab\r",
                 true,
                 false},
        ReadCase{"keys_after_a_cr_without_line_input",
                 {u"abc\r17"},
                 "abc\r17",
                 false,
                 false},
        ReadCase{"lf_without_line_input", {u"ab\n"}, "ab\n", true, false}),
    ByLabel());

// Ctrl+Z ends the input at the start of a line only: first, or after a
// read that ended a line, in line mode unless `line_input` is false.
struct EndCase {
  const char* label;
  std::vector<std::u16string> before;
  std::u16string read;
  bool ends;
  bool line_input = true;
};

void PrintTo(const EndCase& c, std::ostream* os) {
  *os << c.label << ": after " << c.before.size() << " pieces, ["
      << unit_runs(c.read) << " ]";
}

class ConsoleEnd : public ::testing::TestWithParam<EndCase> {};

TEST_P(ConsoleEnd, AtCtrlZStartingALine) {
  ConsoleText text;
  text.set_line_input(GetParam().line_input);
  for (const std::u16string& piece : GetParam().before) {
    static_cast<void>(text.to_utf8(piece));
  }
  EXPECT_EQ(text.ends_input(GetParam().read), GetParam().ends);
}

INSTANTIATE_TEST_SUITE_P(
    Reads, ConsoleEnd,
    ::testing::Values(
        EndCase{"first_line", {}, u"\x1a\r\n", true},
        EndCase{"second_line", {u"abc\r\n"}, u"\x1a 17\r\n", true},
        EndCase{"rest_of_a_cut_line", {u"abc"}, u"\x1a\r\n", false},
        EndCase{"mid_line", {}, u"a\x1a\r\n", false},
        EndCase{"an_answer", {}, u"abc\r\n", false},
        EndCase{"an_empty_read", {}, u"", false},
        EndCase{"after_a_cr_in_line_mode", {u"abc\r"}, u"\x1a\r\n", false},
        EndCase{
            "after_a_cr_without_line_input", {u"abc\r"}, u"\x1a", true, false},
        EndCase{"mid_line_without_line_input", {u"ab"}, u"\x1a", false, false}),
    ByLabel());

struct WriteCase {
  const char* label;
  std::vector<std::string> pieces;
  std::u16string utf16;
};

void PrintTo(const WriteCase& c, std::ostream* os) {
  *os << c.label << ":";
  for (const std::string& piece : c.pieces) {
    *os << " " << printable(piece);
  }
}

class ConsoleWrite : public ::testing::TestWithParam<WriteCase> {};

TEST_P(ConsoleWrite, MakesUtf16) {
  ConsoleText text;
  std::u16string utf16;
  for (const std::string& piece : GetParam().pieces) {
    utf16 += text.to_utf16(piece);
  }
  EXPECT_EQ(hex_units(utf16), hex_units(GetParam().utf16));
}

INSTANTIATE_TEST_SUITE_P(
    Pieces, ConsoleWrite,
    ::testing::Values(
        WriteCase{"ascii", {"abc\n"}, u"abc\n"},
        WriteCase{"two_and_three_bytes",
                  {"Zo\xc3\xab \xe5\x90\x8d \xe1\x80\x80 \xed\x9f\xbf"},
                  u"Zo\u00eb \u540d \u1000 \ud7ff"},
        WriteCase{"four_bytes",
                  {"\xf0\x9f\x98\x80\xf1\x80\x80\x80\xf4\x8f\xbf\xbf"},
                  u"\U0001F600\U00040000\U0010FFFF"},
        WriteCase{"cut_by_the_buffer",
                  {"a\xf0\x9f",
                   "\x98\x80"
                   "b"},
                  u"a\U0001F600b"},
        WriteCase{"cut_twice", {"\xe5", "\x90", "\x8d"}, u"\u540d"},
        WriteCase{"cut_then_broken_off", {"\xe5\x90", "a"}, {kR, u'a'}},
        WriteCase{"held_bytes_and_a_whole_piece",
                  {"\xe5\x90", std::string("\x8d").append(kPiece - 1, 'a')},
                  std::u16string(u"\u540d").append(kPiece - 1, u'a')},
        WriteCase{"one_piece_at_most",
                  {std::string(kPiece + 1, 'a')},
                  std::u16string(kPiece, u'a')},
        WriteCase{"stray_continuation", {"a\x80\xbf"}, {u'a', kR, kR}},
        WriteCase{
            "lead_bytes_of_overlong_pairs", {"\xc0\xaf\xc1"}, {kR, kR, kR}},
        WriteCase{"overlong_three_bytes", {"\xe0\x80\xaf"}, {kR, kR, kR}},
        WriteCase{"lowest_three_bytes", {"\xe0\xa0\x80"}, u"\u0800"},
        WriteCase{"surrogate", {"\xed\xa0\x80"}, {kR, kR, kR}},
        WriteCase{
            "overlong_four_bytes", {"\xf0\x8f\xbf\xbf"}, {kR, kR, kR, kR}},
        WriteCase{
            "beyond_the_last_code", {"\xf4\x90\x80\x80"}, {kR, kR, kR, kR}},
        WriteCase{"bytes_that_start_nothing",
                  {"\xf5\xff"
                   "a"},
                  {kR, kR, u'a'}},
        WriteCase{"broken_off_in_the_third_byte",
                  {"\xe5\x90"
                   "a"},
                  {kR, u'a'}},
        WriteCase{"broken_off_in_the_fourth_byte",
                  {"\xf0\x9f\x98"
                   "a"},
                  {kR, u'a'}},
        WriteCase{"broken_off_by_a_lead", {"\xce\xce\x96"}, u"\ufffd\u0396"}),
    ByLabel());

// Every character, as UTF-8 and as UTF-16 by the definitions, goes through
// both ways whole in pieces of any size, each of which cuts characters.
void append_utf8(std::string& text, char32_t code) {
  if (code < 0x80) {
    text += static_cast<char>(code);
  } else if (code < 0x800) {
    text += static_cast<char>(0xC0 | (code >> 6));
    text += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    text += static_cast<char>(0xE0 | (code >> 12));
    text += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    text += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    text += static_cast<char>(0xF0 | (code >> 18));
    text += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    text += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    text += static_cast<char>(0x80 | (code & 0x3F));
  }
}

void append_utf16(std::u16string& text, char32_t code) {
  if (code < 0x10000) {
    text += static_cast<char16_t>(code);
  } else {
    text += static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10));
    text += static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF));
  }
}

class EveryCharacter : public ::testing::TestWithParam<std::size_t> {};

TEST_P(EveryCharacter, GoesBothWaysInPiecesOfThisSize) {
  std::string utf8;
  std::u16string utf16;
  for (char32_t code = 0; code <= 0x10FFFF; ++code) {
    if (code < 0xD800 || code >= 0xE000) {
      append_utf8(utf8, code);
      append_utf16(utf16, code);
    }
  }
  const std::size_t size = GetParam();
  ConsoleText written;
  std::u16string made_utf16;
  for (std::size_t at = 0; at < utf8.size(); at += size) {
    made_utf16 += written.to_utf16(std::string_view(utf8).substr(at, size));
  }
  ASSERT_TRUE(made_utf16 == utf16) << "UTF-8 to UTF-16 differs";
  ConsoleText read;
  std::string made_utf8;
  for (std::size_t at = 0; at < utf16.size(); at += size) {
    made_utf8 += read.to_utf8(std::u16string_view(utf16).substr(at, size));
  }
  EXPECT_TRUE(made_utf8 == utf8) << "UTF-16 to UTF-8 differs";
}

INSTANTIATE_TEST_SUITE_P(Pieces, EveryCharacter,
                         ::testing::Values(kPiece, kPiece - 1, 7, 5),
                         [](const ::testing::TestParamInfo<std::size_t>& size) {
                           std::string name = "of_";
                           name += std::to_string(size.param);
                           return name;
                         });
