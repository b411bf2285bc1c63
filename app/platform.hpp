#ifndef SCHEDA_APP_PLATFORM_HPP
#define SCHEDA_APP_PLATFORM_HPP

#include <cstddef>
#include <streambuf>

// The calls where Windows, its C run-time and its console, differ from
// POSIX, so that the rest of the program is written once.

// Readies standard input, output and error before any stream uses them.
// Where the C run-time has a text mode of its own (Windows), it puts them
// in binary mode: the program then writes the same bytes everywhere, lines
// ending in LF, and the rest of its input stays where the reads left it,
// whatever its line ends. There it also notes which of them are consoles:
// a console is read and written as UTF-16, whatever its code page, so that
// any name shows as it was typed (console_input(), write_some()). Files
// and pipes stay bytes. Elsewhere it does nothing.
void prepare_standard_streams();

// Where standard input is a console (Windows), a stream buffer that reads
// it as UTF-16 and gives UTF-8; else none, and standard input is read as
// bytes. It reads a line at a time, as a terminal gives one on Linux, and
// lines typed ahead stay in the console; where a program left the console
// out of line mode, it reads keys as they come, and Enter's CR alone ends
// a line, as at a Linux terminal in raw mode. A line that starts with
// Ctrl+Z, the end of input at a Windows console, ends it there; Ctrl+C or
// Ctrl+Break, there as at any time, ends the program as Windows does, at
// once and with the status STATUS_CONTROL_C_EXIT.
std::streambuf* console_input();

// Where standard input is a console, reads what is left of the last line
// read, which the program owns: so none of it reaches the next program
// that reads the console, such as cmd. Elsewhere it does nothing.
void finish_console_input();

// write(2): writes at most `size` bytes of `data` to `fd` and returns how
// many, or -1 with errno set. Windows' call takes an unsigned int count, so
// a larger one is cut to what it takes and the caller writes the rest in
// turn. There a pipe with no reader fails with EPIPE, as where SIGPIPE is
// ignored, and not with the EINVAL that the C run-time makes of it. To a
// console, the UTF-8 goes out as UTF-16; a character that `data` ends
// part-way through goes out with the rest of it in the next call.
[[nodiscard]] std::ptrdiff_t write_some(int fd, const char* data,
                                        std::size_t size);

#endif  // SCHEDA_APP_PLATFORM_HPP
