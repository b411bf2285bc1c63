#ifndef SCHEDA_TESTS_WRITE_ALL_HPP
#define SCHEDA_TESTS_WRITE_ALL_HPP

#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <string_view>

// Writes all of `bytes` to `fd`, in as many write(2)s as it takes, each
// made again when a signal interrupts it; false when one fails or takes
// nothing, as when the other end is gone. Header-only and C++17, so that
// the fault library, which links nothing of the tests, shares it with
// them.
inline bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) {
      continue;
    }
    if (written <= 0) {
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

#endif  // SCHEDA_TESTS_WRITE_ALL_HPP
