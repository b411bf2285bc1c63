#ifndef SCHEDA_APP_PLATFORM_HPP
#define SCHEDA_APP_PLATFORM_HPP

#include <cstddef>

// The calls where Windows' C run-time differs from POSIX, so that the rest
// of the program is written once.

// Puts standard input, output and error in binary mode where the C run-time
// has a text mode of its own (Windows), before any stream uses them: the
// program then writes the same bytes everywhere, lines ending in LF, and the
// rest of its input stays where the reads left it, whatever its line ends.
// Elsewhere it does nothing.
void use_binary_streams();

// write(2): writes at most `size` bytes of `data` to `fd` and returns how
// many, or -1 with errno set. Windows' call takes an unsigned int count, so
// a larger one is cut to what it takes and the caller writes the rest in
// turn. There a pipe with no reader fails with EPIPE, as where SIGPIPE is
// ignored, and not with the EINVAL that the C run-time makes of it.
[[nodiscard]] std::ptrdiff_t write_some(int fd, const char* data,
                                        std::size_t size);

#endif  // SCHEDA_APP_PLATFORM_HPP
