#include "app/platform.hpp"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#else
#include <unistd.h>
#endif

#ifdef _WIN32

void use_binary_streams() {
  // A descriptor that is not open stays so; there is nothing to set.
  for (const int fd : {0, 1, 2}) {
    _setmode(fd, _O_BINARY);
  }
}

std::ptrdiff_t write_some(int fd, const char* data, std::size_t size) {
  const auto count =
      static_cast<unsigned int>(std::min<std::size_t>(size, INT_MAX));
  const int written = _write(fd, data, count);
  if (written < 0) {
    // Windows says "being closed" where the reader went first, and wine
    // "not connected".
    switch (GetLastError()) {
      case ERROR_BROKEN_PIPE:
      case ERROR_NO_DATA:
      case ERROR_PIPE_NOT_CONNECTED:
        errno = EPIPE;
        break;
      default:
        break;
    }
  }
  return written;
}

#else

void use_binary_streams() {}

std::ptrdiff_t write_some(int fd, const char* data, std::size_t size) {
  return ::write(fd, data, size);
}

#endif
