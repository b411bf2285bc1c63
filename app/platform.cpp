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

// The console's reads, one UTF-16 unit at a time, made into UTF-8: a
// surrogate pair becomes one character, whether or not one read brings
// both halves, and a lone half becomes U+FFFD.
class ConsoleInput : public std::streambuf {
 protected:
  int_type underflow() override {
    char32_t code = 0;
    if (!next_unit(code)) {
      return traits_type::eof();
    }
    if (code == 0x1A && line_start_) {
      return traits_type::eof();
    }
    if (code >= 0xD800 && code < 0xDC00) {
      char32_t low = 0;
      const bool more = next_unit(low);
      if (more && low >= 0xDC00 && low < 0xE000) {
        code = 0x10000 + ((code - 0xD800) << 10U) + (low - 0xDC00);
      } else {
        // What came after the lone half is a character of its own.
        ahead_ = more;
        ahead_unit_ = low;
        code = 0xFFFD;
      }
    } else if (code >= 0xDC00 && code < 0xE000) {
      code = 0xFFFD;
    }
    line_start_ = code == '\n';
    setg(bytes_.data(), bytes_.data(), bytes_.data() + encode(code));
    return traits_type::to_int_type(bytes_[0]);
  }

 private:
  // Takes the unit read ahead, or reads the next; false at the end of
  // input. A failed read throws, as the standard library's file buffer
  // does, with errno set.
  bool next_unit(char32_t& code) {
    if (ahead_) {
      code = ahead_unit_;
      ahead_ = false;
      return true;
    }
    wchar_t unit = 0;
    DWORD count = 0;
    if (ReadConsoleW(handle_of(0), &unit, 1, &count, nullptr) == 0) {
      set_errno(GetLastError(), EIO);
      throw std::ios_base::failure("console read error");
    }
    code = unit;
    return count == 1;
  }

  // Puts `code` in UTF-8 into bytes_ and returns how many bytes it takes.
  std::size_t encode(char32_t code) {
    if (code < 0x80) {
      bytes_[0] = static_cast<char>(code);
      return 1;
    }
    const std::size_t size = code < 0x800 ? 2 : code < 0x10000 ? 3 : 4;
    static constexpr std::array<unsigned char, 5> kLead{0, 0, 0xC0, 0xE0, 0xF0};
    for (std::size_t at = size - 1; at > 0; --at) {
      bytes_.at(at) = static_cast<char>(0x80U | (code & 0x3FU));
      code >>= 6U;
    }
    bytes_[0] = static_cast<char>(kLead.at(size) | code);
    return size;
  }

  std::array<char, 4> bytes_{};
  // A unit read ahead, after a lone half of a pair.
  bool ahead_ = false;
  char32_t ahead_unit_ = 0;
  bool line_start_ = true;
};

std::streambuf* console_input() {
  if (!consoles[0]) {
    return nullptr;
  }
  static ConsoleInput input;
  return &input;
}

// How many of the `size` bytes at `data` are whole UTF-8 characters: all
// but the start of one that they cut short, if any.
static std::size_t whole_characters(const char* data, std::size_t size) {
  for (std::size_t back = 1; back <= std::min<std::size_t>(size, 3); ++back) {
    const auto lead = static_cast<unsigned char>(data[size - back]);
    if ((lead & 0xC0U) != 0x80U) {
      const std::size_t length = lead >= 0xF0   ? 4
                                 : lead >= 0xE0 ? 3
                                 : lead >= 0xC0 ? 2
                                                : 1;
      return length > back ? size - back : size;
    }
  }
  return size;
}

// The start of a character that the last write to each console cut short.
struct Held {
  std::array<char, 3> bytes{};
  std::size_t size = 0;
};
static std::array<Held, 3> held{};

// The console's write: what is held, and as much of `data` as the buffer
// takes, as UTF-16; a character cut short at the end is held for the next
// call. The program's output ends in its own ASCII lines, so nothing is
// left held at its end.
static std::ptrdiff_t write_console(int fd, const char* data,
                                    std::size_t size) {
  Held& cut = held.at(static_cast<std::size_t>(fd));
  std::array<char, 1024> bytes{};
  std::copy_n(cut.bytes.data(), cut.size, bytes.data());
  const std::size_t taken = std::min(size, bytes.size() - cut.size);
  std::copy_n(data, taken, bytes.data() + cut.size);
  const std::size_t total = cut.size + taken;
  const std::size_t whole = whole_characters(bytes.data(), total);
  cut.size = total - whole;
  std::copy_n(bytes.data() + whole, cut.size, cut.bytes.data());
  // Each byte makes at most one unit. Bytes that are not UTF-8 become
  // U+FFFD.
  std::array<wchar_t, bytes.size()> text{};
  const int units =
      whole == 0 ? 0
                 : MultiByteToWideChar(CP_UTF8, 0, bytes.data(),
                                       static_cast<int>(whole), text.data(),
                                       static_cast<int>(text.size()));
  for (int done = 0; done < units;) {
    DWORD written = 0;
    if (WriteConsoleW(handle_of(fd), text.data() + done,
                      static_cast<DWORD>(units - done), &written,
                      nullptr) == 0 ||
        written == 0) {
      set_errno(GetLastError(), EIO);
      return -1;
    }
    done += static_cast<int>(written);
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

std::ptrdiff_t write_some(int fd, const char* data, std::size_t size) {
  return ::write(fd, data, size);
}

#endif
