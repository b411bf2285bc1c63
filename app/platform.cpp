#include "app/platform.hpp"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <ios>
#include <string_view>

#include "app/console_text.hpp"
#else
#include <unistd.h>
#endif

#ifdef _WIN32

// Which of the standard descriptors are consoles, as
// prepare_standard_streams() found them.
static std::array<bool, 3> consoles{};

static HANDLE handle_of(int fd) {
  return reinterpret_cast<HANDLE>(_get_osfhandle(fd));
}

// Ends the process as Windows ends a program at Ctrl+C or Ctrl+Break, and
// as SIGINT ends one on Linux: at once, with nothing more written, not even
// what is buffered, and the status STATUS_CONTROL_C_EXIT. TerminateProcess
// does not return for its own process. (Marked [[noreturn]] and ended by
// std::_Exit, it makes mingw-w64's GCC 12 fail at -O3 with stack clash
// protection.)
static void stop_as_interrupted() {
  TerminateProcess(GetCurrentProcess(), STATUS_CONTROL_C_EXIT);
}

// Windows' own handler ends the process through ExitProcess, which runs
// the C run-time's exit and could write more: this one stops it outright.
static BOOL WINAPI on_console_control(DWORD event) {
  if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) {
    stop_as_interrupted();
  }
  return FALSE;
}

void prepare_standard_streams() {
  // A descriptor that is not open stays so; there is nothing to set, and
  // it is no console. The question leaves the last error as it was: a
  // short write to a file gives errno for whatever error came last (in
  // wine's _write, such as when a file-size limit cuts it).
  const DWORD last_error = GetLastError();
  for (const int fd : {0, 1, 2}) {
    _setmode(fd, _O_BINARY);
    DWORD mode = 0;
    consoles.at(static_cast<std::size_t>(fd)) =
        GetConsoleMode(handle_of(fd), &mode) != 0;
  }
  // Where it cannot be set, Windows' own handler ends the program at
  // Ctrl+C, with the same status.
  static_cast<void>(SetConsoleCtrlHandler(on_console_control, TRUE));
  SetLastError(last_error);
}

// Sets errno for the Windows error of the call that failed: EPIPE where
// the other end is gone, which Windows calls "being closed" and wine "not
// connected", else `otherwise`, or errno as it is when that is 0.
static void set_errno(DWORD error, int otherwise) {
  switch (error) {
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA:
    case ERROR_PIPE_NOT_CONNECTED:
      errno = EPIPE;
      break;
    default:
      if (otherwise != 0) {
        errno = otherwise;
      }
      break;
  }
}

// The console, read a line at a time as a terminal gives one on Linux:
// each ReadConsoleW gives what was typed up to Enter, or as much of it as
// the buffer holds, and it is made into UTF-8 (console_text.hpp). Lines
// typed ahead of it stay in the console. Where a program left the console
// out of line mode, a read gives the keys that have come, as a terminal in
// raw mode does on Linux, and Enter's CR alone ends a line.
class ConsoleInput : public std::streambuf {
 public:
  // Reads the rest of the line that the last read began, which is the
  // program's, so that it never reaches the next program, such as cmd.
  // The run is over: a read that fails ends it.
  void finish_line() {
    std::u16string_view units;
    while (!text_.at_line_start() && read(units)) {
      static_cast<void>(text_.to_utf8(units));
    }
  }

 protected:
  int_type underflow() override {
    if (ended_) {
      return traits_type::eof();
    }
    std::string_view bytes;
    // A read of a lone high half gives no byte until its low half comes.
    while (bytes.empty()) {
      std::u16string_view units;
      if (!read(units)) {
        set_errno(GetLastError(), EIO);
        throw std::ios_base::failure("console read error");
      }
      // The line that ends the input is taken all the same.
      ended_ = text_.ends_input(units);
      bytes = text_.to_utf8(units);
      if (ended_) {
        return traits_type::eof();
      }
    }
    std::copy(bytes.begin(), bytes.end(), bytes_.begin());
    setg(bytes_.data(), bytes_.data(), bytes_.data() + bytes.size());
    return traits_type::to_int_type(bytes_[0]);
  }

 private:
  // One ReadConsoleW into units_; false when it fails. At Ctrl+C or
  // Ctrl+Break it returns success with no unit, which is no end of input:
  // the run stops there.
  bool read(std::u16string_view& units) {
    // The mode is the console's, which another program on it may change:
    // it is asked before each read, and line mode is assumed where it
    // cannot be told.
    DWORD mode = 0;
    text_.set_line_input(GetConsoleMode(handle_of(0), &mode) == 0 ||
                         (mode & ENABLE_LINE_INPUT) != 0);
    DWORD count = 0;
    if (ReadConsoleW(handle_of(0), units_.data(),
                     static_cast<DWORD>(units_.size()), &count, nullptr) == 0) {
      return false;
    }
    if (count == 0) {
      stop_as_interrupted();
    }
    units = {units_.data(), count};
    return true;
  }

  ConsoleText text_;
  std::array<char16_t, ConsoleText::kPiece> units_{};
  std::array<char, ConsoleText::kMostBytes> bytes_{};
  bool ended_ = false;
};

static ConsoleInput* console_reader() {
  static ConsoleInput input;
  return &input;
}

std::streambuf* console_input() {
  return consoles[0] ? console_reader() : nullptr;
}

void finish_console_input() {
  if (consoles[0]) {
    console_reader()->finish_line();
  }
}

// The text of each console written to, with what its last write held.
static std::array<ConsoleText, 3> console_texts{};

// The console's write: as much of `data` as one piece takes, after what
// the last write held, as UTF-16. The program's output ends in its own
// ASCII lines, so nothing is left held at its end.
static std::ptrdiff_t write_console(int fd, const char* data,
                                    std::size_t size) {
  const std::size_t taken = std::min(size, ConsoleText::kPiece);
  const std::u16string_view units =
      console_texts.at(static_cast<std::size_t>(fd)).to_utf16({data, taken});
  for (std::size_t done = 0; done < units.size();) {
    DWORD count = 0;
    if (WriteConsoleW(handle_of(fd), units.substr(done).data(),
                      static_cast<DWORD>(units.size() - done), &count,
                      nullptr) == 0 ||
        count == 0) {
      set_errno(GetLastError(), EIO);
      return -1;
    }
    done += count;
  }
  return static_cast<std::ptrdiff_t>(taken);
}

std::ptrdiff_t write_some(int fd, const char* data, std::size_t size) {
  if (fd >= 0 && fd <= 2 && consoles.at(static_cast<std::size_t>(fd))) {
    return write_console(fd, data, size);
  }
  const auto count =
      static_cast<unsigned int>(std::min<std::size_t>(size, INT_MAX));
  const int written = _write(fd, data, count);
  if (written < 0) {
    set_errno(GetLastError(), 0);
  }
  return written;
}

#else

void prepare_standard_streams() {}

std::streambuf* console_input() { return nullptr; }

void finish_console_input() {}

std::ptrdiff_t write_some(int fd, const char* data, std::size_t size) {
  return ::write(fd, data, size);
}

#endif
