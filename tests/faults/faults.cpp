// Faults for the program's tests to put into a run of a dynamically linked
// program, preloaded (LD_PRELOAD) and steered by the environment:
//   SCHEDA_FAIL_ALLOCATION=N  the Nth call of the C++ allocation functions
//                             fails, as when memory runs out;
//   SCHEDA_FAIL_ONWARDS=1     ... and so does every later one;
//   SCHEDA_COUNT_ALLOCATIONS=FILE  at exit, FILE gets how many calls there
//                             were, so that a test knows every N of a run;
//   SCHEDA_INTERRUPT_WRITES=1 every write(2) to standard output is first
//                             interrupted by a signal (EINTR), then made;
//   SCHEDA_FAIL_READS=1       every read(2) of standard input fails with
//                             EIO, as on a disk that cannot be read.
// The allocation functions replace the standard library's, which takes its
// own memory from malloc() too, so what one allocates the other frees.

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <new>
#include <string>
#include <string_view>

#include "tests/write_all.hpp"

namespace {

struct Settings {
  unsigned long fail_at = 0;
  bool onwards = false;
  const char* count_file = nullptr;
  bool interrupt_writes = false;
  bool fail_reads = false;
};

const Settings& settings() {
  static const Settings read = [] {
    Settings s;
    if (const char* n = std::getenv("SCHEDA_FAIL_ALLOCATION")) {
      s.fail_at = std::strtoul(n, nullptr, 10);
    }
    s.onwards = std::getenv("SCHEDA_FAIL_ONWARDS") != nullptr;
    s.count_file = std::getenv("SCHEDA_COUNT_ALLOCATIONS");
    s.interrupt_writes = std::getenv("SCHEDA_INTERRUPT_WRITES") != nullptr;
    s.fail_reads = std::getenv("SCHEDA_FAIL_READS") != nullptr;
    return s;
  }();
  return read;
}

unsigned long allocations = 0;

// Memory for one allocation, or nullptr where this one is to fail.
void* allocate(std::size_t size) {
  const Settings& s = settings();
  ++allocations;
  if (allocations == s.fail_at ||
      (s.onwards && s.fail_at != 0 && allocations > s.fail_at)) {
    return nullptr;
  }
  // NOLINTNEXTLINE(cppcoreguidelines-no-malloc)
  return std::malloc(size == 0 ? 1 : size);
}

// As the C++ library's operator new does, a failed allocation calls the
// program's new handler, if it has one, and is then made again: the handler
// may free memory, or throw std::bad_alloc itself.
void* allocate_or_throw(std::size_t size) {
  for (;;) {
    if (void* memory = allocate(size)) {
      return memory;
    }
    const std::new_handler handler = std::get_new_handler();
    if (handler == nullptr) {
      throw std::bad_alloc();
    }
    handler();
  }
}

void* allocate_or_null(std::size_t size) noexcept {
  try {
    return allocate_or_throw(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

// NOLINTNEXTLINE(cppcoreguidelines-no-malloc)
void release(void* memory) noexcept { std::free(memory); }

__attribute__((destructor)) void write_count() {
  const char* path = settings().count_file;
  if (path == nullptr) {
    return;
  }
  // NOLINTNEXTLINE(cppcoreguidelines-pro-type-vararg)
  const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) {
    return;
  }
  const bool whole = write_all(fd, std::to_string(allocations));
  const bool closed = ::close(fd) == 0;
  if (!whole || !closed) {
    // A count cut short would read as a smaller one, and the tests would
    // then miss the calls past it; with no file the reader knows it has
    // no count.
    ::unlink(path);
  }
}

}  // namespace

void* operator new(std::size_t size) { return allocate_or_throw(size); }
void* operator new[](std::size_t size) { return allocate_or_throw(size); }
void* operator new(std::size_t size,
                   const std::nothrow_t& /*unused*/) noexcept {
  return allocate_or_null(size);
}
void* operator new[](std::size_t size,
                     const std::nothrow_t& /*unused*/) noexcept {
  return allocate_or_null(size);
}
void operator delete(void* memory) noexcept { release(memory); }
void operator delete[](void* memory) noexcept { release(memory); }
void operator delete(void* memory, std::size_t /*unused*/) noexcept {
  release(memory);
}
void operator delete[](void* memory, std::size_t /*unused*/) noexcept {
  release(memory);
}
void operator delete(void* memory, const std::nothrow_t& /*unused*/) noexcept {
  release(memory);
}
void operator delete[](void* memory,
                       const std::nothrow_t& /*unused*/) noexcept {
  release(memory);
}

// The C library's declaration names its parameters in its own reserved way.
// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name)
extern "C" ssize_t write(int fd, const void* bytes, std::size_t size) {
  static bool interrupted = false;
  if (fd == STDOUT_FILENO && settings().interrupt_writes && !interrupted) {
    interrupted = true;
    errno = EINTR;
    return -1;
  }
  interrupted = false;
  // NOLINTNEXTLINE(cppcoreguidelines-pro-type-vararg)
  return ::syscall(SYS_write, fd, bytes, size);
}

// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name)
extern "C" ssize_t read(int fd, void* bytes, std::size_t size) {
  if (fd == STDIN_FILENO && settings().fail_reads) {
    errno = EIO;
    return -1;
  }
  // NOLINTNEXTLINE(cppcoreguidelines-pro-type-vararg)
  return ::syscall(SYS_read, fd, bytes, size);
}
