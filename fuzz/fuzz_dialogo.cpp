#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "app/dialogo.hpp"
#include "tests/sample_run.hpp"

// Runs the whole dialogue on each input and checks what every run must show,
// whatever the bytes: the fixed lines, the name as the first word of the
// input, and numbers in the program's formats.

// White space as the classic locale sees it.
static bool is_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Line `n` of the sample run, without its line end.
static std::string_view sample_line(std::size_t n) {
  const std::string_view line = sample_lines(n, n + 1);
  return line.substr(0, line.size() - 1);
}

// The first white-space-delimited word of the input, or the sample name.
static std::string first_word(std::string_view input) {
  std::size_t begin = 0;
  while (begin < input.size() && is_space(input[begin])) {
    ++begin;
  }
  std::size_t end = begin;
  while (end < input.size() && !is_space(input[end])) {
    ++end;
  }
  return std::string(begin == end ? sample_line(0)
                                  : input.substr(begin, end - begin));
}

static bool is_digit(char c) { return c >= '0' && c <= '9'; }

// A decimal 32-bit integer as the stream writes it: no plus sign, no leading
// zero.
static bool is_age(std::string_view line) {
  std::int32_t value = 0;
  const char* end = line.data() + line.size();
  const auto [stop, error] = std::from_chars(line.data(), end, value);
  const std::string_view digits =
      line.substr(line.empty() || line[0] != '-' ? 0 : 1);
  return error == std::errc() && stop == end &&
         (digits == "0" || (!digits.empty() && digits[0] != '0'));
}

// A finite number in the general format with at most six significant digits:
// an optional minus, digits with an optional point and no trailing zero after
// it, then an optional exponent of a sign and at least two digits.
static bool is_height(std::string_view line) {
  if (const std::size_t e = line.find('e'); e != std::string_view::npos) {
    const std::string_view exponent = line.substr(e + 1);
    if (exponent.size() < 3 || (exponent[0] != '+' && exponent[0] != '-') ||
        !std::ranges::all_of(exponent.substr(1), is_digit)) {
      return false;
    }
    line = line.substr(0, e);
  }
  const std::string_view mantissa = line.substr(line.starts_with('-') ? 1 : 0);
  const std::size_t point = mantissa.find('.');
  if (mantissa.empty() || mantissa.front() == '.' || mantissa.back() == '.' ||
      (point != std::string_view::npos && mantissa.back() == '0')) {
    return false;
  }
  std::size_t significant = 0;
  bool leading = true;
  for (const char c : mantissa) {
    if (c == '.') {
      continue;
    }
    if (!is_digit(c)) {
      return false;
    }
    leading = leading && c == '0';
    significant += leading ? 0 : 1;
  }
  return significant <= 6;
}

// The lines of a text that ends with a line end.
static std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  for (std::size_t end = 0; (end = text.find('\n')) != std::string_view::npos;
       text.remove_prefix(end + 1)) {
    lines.push_back(text.substr(0, end));
  }
  return lines;
}

static void check(bool holds) {
  if (!holds) {
    std::abort();
  }
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast)
  const std::string input(reinterpret_cast<const char*>(data), size);
  std::stringbuf in(input, std::ios_base::in);
  std::stringbuf out(std::ios_base::out);
  std::streambuf* const saved_in = std::cin.rdbuf(&in);
  std::streambuf* const saved_out = std::cout.rdbuf(&out);
  std::cin.clear();
  std::cout.clear();
  const int status = dialogo();
  std::cin.rdbuf(saved_in);
  std::cout.rdbuf(saved_out);

  const std::string text = out.str();
  const std::vector<std::string_view> lines = lines_of(text);
  check(status == 0);
  check(text.ends_with('\n') && lines.size() == 10);
  // The sample person and the prompts, whatever the input, and the surname.
  for (const std::size_t fixed : {0U, 1U, 2U, 3U, 4U, 5U, 9U}) {
    if (lines[fixed] != sample_line(fixed)) {
      std::cerr << "line " << fixed + 1 << " is \"" << lines[fixed]
                << "\", not that of " << kSampleRunFile << ", \""
                << sample_line(fixed) << "\"\n";
      std::abort();
    }
  }
  check(lines[6] == first_word(input));
  check(is_age(lines[7]));
  check(is_height(lines[8]));
  return 0;
}
