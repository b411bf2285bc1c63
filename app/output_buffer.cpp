#include "app/output_buffer.hpp"

#include <unistd.h>

#include <cerrno>

#include "app/platform.hpp"

// The put area is the caller's buffer for the stream's life: it is all the
// buffer needs to keep of it.
OutputBuffer::OutputBuffer(int fd, Buffer& buffer) : fd_(fd) {
  setp(buffer.data(), buffer.data() + buffer.size());
}

bool OutputBuffer::write_all(std::string_view bytes) {
  while (error_ == 0 && !bytes.empty()) {
    const std::ptrdiff_t written = write_some(fd_, bytes.data(), bytes.size());
    if (written > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(written));
    } else if (written == 0) {
      // A device that takes nothing is full, as cat(1) has it.
      error_ = ENOSPC;
    } else if (errno != EINTR) {
      error_ = errno;
    }
  }
  if (error_ != 0) {
    errno = error_;
  }
  return error_ == 0;
}

bool OutputBuffer::drain() {
  const bool written =
      write_all({pbase(), static_cast<std::size_t>(pptr() - pbase())});
  setp(pbase(), epptr());
  return written;
}

OutputBuffer::int_type OutputBuffer::overflow(int_type c) {
  if (!drain()) {
    return traits_type::eof();
  }
  // std::cout calls it with a character only; end of file asks for a flush.
  if (!traits_type::eq_int_type(c, traits_type::eof())) {  // GCOVR_EXCL_BR_LINE
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
  }
  return traits_type::not_eof(c);
}

// What fits is copied into the buffer. A piece that does not, such as a
// long name, goes out after what is buffered, uncopied. After a failed
// drain, write_all() writes nothing.
std::streamsize OutputBuffer::xsputn(const char* s, std::streamsize n) {
  if (n > epptr() - pptr()) {
    drain();
    return write_all({s, static_cast<std::size_t>(n)}) ? n : 0;
  }
  const auto size = static_cast<std::size_t>(n);
  traits_type::copy(pptr(), s, size);
  pbump(static_cast<int>(size));
  return n;
}

int OutputBuffer::sync() { return drain() ? 0 : -1; }

// After a failed write there is nothing more for close(2) to tell, and the
// descriptor stays open until the process ends, so that nothing opened
// later takes its number.
int OutputBuffer::close() {
  if (drain() && ::close(fd_) != 0) {
    error_ = errno;
  }
  return error_;
}
