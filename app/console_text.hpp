#ifndef SCHEDA_APP_CONSOLE_TEXT_HPP
#define SCHEDA_APP_CONSOLE_TEXT_HPP

#include <array>
#include <cstddef>
#include <string_view>

// The text of a Windows console, UTF-16, turned into the program's UTF-8
// and back, one piece at a time: one read of the console, or one write to
// it. A character that a piece cuts short is held for the next piece. It
// is plain code, built and tested on every platform; the console calls
// are Windows' own (platform.cpp). One object serves one stream, in one
// direction, and all it gives stays valid until its next call.
class ConsoleText {
 public:
  // The most that one piece holds: UTF-16 units read, or bytes written.
  static constexpr std::size_t kPiece = 1024;

  // The most bytes that one character makes in UTF-8 from one unit: a
  // character below U+10000, or U+FFFD for a lone half.
  static constexpr std::size_t kUnitBytes = 3;

  // The most bytes that one piece of units makes: a high half held from
  // the last piece that the first unit does not complete is a U+FFFD of
  // its own, then each unit makes kUnitBytes at most. (A pair makes four
  // bytes of two units, and a held half that the first unit completes
  // makes four with it, no U+FFFD.)
  static constexpr std::size_t kMostBytes = kUnitBytes + (kUnitBytes * kPiece);

  // What Ctrl+Z gives at a Windows console.
  static constexpr char16_t kCtrlZ = 0x1A;

  // Whether the read `units` ends the input: Ctrl+Z at the start of a
  // line, the Windows console's end of input. In mid-line it is a
  // character of the answer, as any other.
  [[nodiscard]] bool ends_input(std::u16string_view units) const;

  // The first kPiece units of one console read, in UTF-8. A surrogate pair
  // makes one character, also when the piece ends between its halves: the
  // high one is then held for the next piece. A lone half becomes U+FFFD.
  std::string_view to_utf8(std::u16string_view units);

  // Whether the pieces turned so far end at the end of a line: false while
  // the console still holds the rest of the line that the last one began.
  [[nodiscard]] bool at_line_start() const { return line_start_; }

  // Whether the console reads in line mode (ENABLE_LINE_INPUT), as it does
  // unless a program cleared it; it holds for the pieces that follow. In
  // line mode a read gives a line that Enter ended with CR LF, or part of
  // one, and may end between the CR and the LF. Out of it a read gives
  // keys as they come and Enter gives a CR alone, which then ends a line.
  void set_line_input(bool line_input) { line_input_ = line_input; }

  // The first kPiece bytes of `bytes` in UTF-16, after what the last call
  // held. The start of a character that they cut short is held for the
  // next call. Each ill-formed part (a stray continuation byte, an
  // overlong form, a surrogate, a code beyond U+10FFFF, a character broken
  // off by another) becomes one U+FFFD, as the Unicode standard
  // recommends.
  std::u16string_view to_utf16(std::string_view bytes);

 private:
  // Puts `code` in UTF-8 at `size` in utf8_; returns the new size.
  std::size_t put_utf8(char32_t code, std::size_t size);
  // Puts `code` in UTF-16 at `size` in utf16_; returns the new size.
  std::size_t put_utf16(char32_t code, std::size_t size);

  std::array<char, kMostBytes> utf8_{};
  char16_t high_ = 0;
  bool line_start_ = true;
  bool line_input_ = true;
  // Each byte makes at most one unit, and so does each held one.
  static constexpr std::size_t kHeldMost = 3;
  std::array<char16_t, kPiece + kHeldMost> utf16_{};
  // The held bytes, then the piece's.
  std::array<char, kPiece + kHeldMost> staged_{};
  std::size_t held_ = 0;
};

#endif  // SCHEDA_APP_CONSOLE_TEXT_HPP
