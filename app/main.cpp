#include <cstddef>
#include <cstdlib>
#include <iostream>
#include <new>

#include "app/dialogo.hpp"
#include "app/failure.hpp"

// Memory held back from the start of the run. Throwing std::bad_alloc needs
// memory of its own, which may be just what is missing when an allocation
// fails, and without it the run-time aborts the program. The new handler
// gives this memory back first, so that the failure can be thrown, caught
// and reported. It comes from malloc(), which fails without throwing:
// operator new(std::nothrow) throws and catches inside.
constexpr std::size_t kReserve = 16384;
static void* reserve = nullptr;

static void give_back_reserve() {
  // NOLINTNEXTLINE(cppcoreguidelines-no-malloc)
  std::free(reserve);
  reserve = nullptr;
  throw std::bad_alloc();
}

// sync_with_stdio(false) destroys the standard streams' buffers and builds
// new ones, each with memory of its own; when that memory cannot be had, a
// stream may be left with a buffer that is already gone. Detached, no
// stream touches its buffer again, not even when it is flushed at exit.
// Coverage: this and the two failures below happen only with almost no
// memory left, when the coverage run-time cannot write its counts either;
// the out-of-memory tests run them in the other builds.
// GCOVR_EXCL_START
static void detach_standard_streams() {
  std::cin.rdbuf(nullptr);
  std::cout.rdbuf(nullptr);
  std::cerr.rdbuf(nullptr);
  std::clog.rdbuf(nullptr);
  std::wcin.rdbuf(nullptr);
  std::wcout.rdbuf(nullptr);
  std::wcerr.rdbuf(nullptr);
  std::wclog.rdbuf(nullptr);
}
// GCOVR_EXCL_STOP

int main() {
  // NOLINTNEXTLINE(cppcoreguidelines-no-malloc)
  reserve = std::malloc(kReserve);
  if (reserve == nullptr) {              // GCOVR_EXCL_BR_LINE: see above.
    report_failure("out of memory", 0);  // GCOVR_EXCL_LINE: see above.
    return 1;                            // GCOVR_EXCL_LINE: see above.
  }
  std::set_new_handler(give_back_reserve);
  // The program uses no C stdio. Unsynchronised, std::cin reads through a
  // buffered file stream, which reports a read error instead of taking it
  // for the end of input, and reads a long name at buffer speed.
  try {
    std::ios_base::sync_with_stdio(false);
  } catch (const std::bad_alloc&) {  // GCOVR_EXCL_START: see above.
    detach_standard_streams();
    report_failure("out of memory", 0);
    return 1;
  }  // GCOVR_EXCL_STOP
  const int status = dialogo();
  // NOLINTNEXTLINE(cppcoreguidelines-no-malloc)
  std::free(reserve);
  return status;
}
