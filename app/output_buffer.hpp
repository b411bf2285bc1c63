#ifndef SCHEDA_APP_OUTPUT_BUFFER_HPP
#define SCHEDA_APP_OUTPUT_BUFFER_HPP

#include <array>
#include <cstddef>
#include <streambuf>
#include <string_view>

// The stream buffer of standard output: kSize bytes over a file
// descriptor, flushed when full, when the stream is flushed and when it is
// closed, as the standard library's own file buffer is. Unlike that one, it
// takes a write(2) that writes nothing for an error instead of trying again
// for ever, and its close(2) is checked, since some file systems report a
// lost write only there. After the first error it writes nothing more, and
// each failed call leaves errno set, as write(2) does. The bytes are kept in
// `buffer`, which the caller owns: main() gives it one in static storage, so
// that the program needs hardly more stack than a small system tool does.
class OutputBuffer : public std::streambuf {
 public:
  // The same on every platform, whatever the C library's BUFSIZ (8192 with
  // glibc, 512 with mingw-w64), so that a write goes out at the same bytes
  // everywhere and the tests' buffer-edge cases probe the real edge.
  static constexpr std::size_t kSize = 8192;
  using Buffer = std::array<char, kSize>;

  OutputBuffer(int fd, Buffer& buffer);

  // Writes out what is buffered and closes the descriptor, unless a write
  // has failed. Returns 0, or the error of the write or close that failed.
  int close();

 protected:
  int_type overflow(int_type c) override;
  std::streamsize xsputn(const char* s, std::streamsize n) override;
  int sync() override;

 private:
  // Writes all of `bytes`, in as many calls as it takes.
  bool write_all(std::string_view bytes);
  // Writes out the buffered bytes and empties the buffer.
  bool drain();

  int fd_;
  int error_ = 0;
};

#endif  // SCHEDA_APP_OUTPUT_BUFFER_HPP
