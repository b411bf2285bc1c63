#include "app/failure.hpp"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>

#include "app/platform.hpp"

// Room for the longest message with the longest system text, and more.
using Line = std::array<char, 256>;

// Appends `text` to the first `used` bytes of `line`, as much of it as fits
// with room left for a line end, and returns the new length.
static std::size_t append(Line& line, std::size_t used, const char* text) {
  const std::size_t size = std::strlen(text);
  const std::size_t room = line.size() - 1 - used;
  const std::size_t taken = std::min(size, room);
  std::memcpy(line.data() + used, text, taken);
  return used + taken;
}

void report_failure(const char* what, int error) {
  Line line{};
  std::size_t used = append(line, 0, "scheda: ");
  used = append(line, used, what);
  if (error != 0) {
    used = append(line, used, ": ");
    used = append(line, used, std::strerror(error));
  }
  line.at(used++) = '\n';
  // One write(2), so that the line arrives whole. The program installs no
  // signal handler, so the call is not interrupted, and when standard error
  // cannot take the line there is nowhere left to say so.
  static_cast<void>(write_some(STDERR_FILENO, line.data(), used));
}
