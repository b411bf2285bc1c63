#include "app/output_buffer.hpp"

#include <unistd.h>

#include <cerrno>

OutputBuffer::OutputBuffer(int fd) : fd_(fd) {
  setp(buffer_.data(), buffer_.data() + buffer_.size());
}

bool OutputBuffer::write_all(const char* s, std::size_t n) {
  while (error_ == 0 && n > 0) {
    const ssize_t written = ::write(fd_, s, n);
    if (written > 0) {
      s += written;
      n -= static_cast<std::size_t>(written);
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
      write_all(pbase(), static_cast<std::size_t>(pptr() - pbase()));
  setp(buffer_.data(), buffer_.data() + buffer_.size());
  return written;
}

OutputBuffer::int_type OutputBuffer::overflow(int_type c) {
  if (!drain()) {
    return traits_type::eof();
  }
  if (!traits_type::eq_int_type(c, traits_type::eof())) {
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
  }
  return traits_type::not_eof(c);
}

// What fits is copied into the buffer. A piece too long for it, such as a
// long name, goes out in one write after what is buffered, uncopied.
std::streamsize OutputBuffer::xsputn(const char* s, std::streamsize n) {
  if (n > epptr() - pptr()) {
    if (!drain()) {
      return 0;
    }
    if (n >= epptr() - pptr()) {
      return write_all(s, static_cast<std::size_t>(n)) ? n : 0;
    }
  }
  traits_type::copy(pptr(), s, static_cast<std::size_t>(n));
  pbump(static_cast<int>(n));
  return n;
}

int OutputBuffer::sync() { return drain() ? 0 : -1; }

int OutputBuffer::close() {
  drain();
  if (::close(fd_) != 0 && error_ == 0) {
    error_ = errno;
  }
  return error_;
}
