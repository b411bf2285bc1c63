#include "app/failure.hpp"

#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstddef>
#include <cstring>

// Room for the longest message with the longest system text, and more.
using Line = std::array<char, 256>;

// Appends `text` to the first `used` bytes of `line`, as much of it as fits
// with room left for a line end, and returns the new length.
static std::size_t append(Line& line, std::size_t used, const char* text) {
  const std::size_t size = std::strlen(text);
  const std::size_t room = line.size() - 1 - used;
  const std::size_t taken = size < room ? size : room;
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
  // A write that fails here has nowhere left to be told; one cut short by a
  // signal goes on.
  const char* next = line.data();
  while (used > 0) {
    const ssize_t written = ::write(STDERR_FILENO, next, used);
    if (written < 0 && errno == EINTR) {
      continue;
    }
    if (written <= 0) {
      return;
    }
    next += written;
    used -= static_cast<std::size_t>(written);
  }
}
