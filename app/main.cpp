#include <unistd.h>

#include <cstddef>
#include <cstdlib>
#include <iostream>
#include <new>
#include <streambuf>

#include "app/dialogo.hpp"
#include "app/failure.hpp"
#include "app/output_buffer.hpp"
#include "app/platform.hpp"

namespace {

// Throwing std::bad_alloc takes memory for the exception object: 136 bytes
// with libstdc++ 12 to 16, as measured. The heap may have none left when an
// allocation fails, and the C++ run-time's emergency memory may be empty
// too: it allocates that at start from the same heap, and where it could
// not, libstdc++ calls std::terminate() instead of throwing. So the program
// sets memory aside first, and the new handler frees it just before the
// throw that takes it. 4 KiB is far more than an exception object, and
// more than the C library keeps in its caches of freed blocks of one size,
// so that, freed, it serves an allocation of any smaller size.
constexpr std::size_t kReserve = 4096;
// NOLINTNEXTLINE(cppcoreguidelines-avoid-non-const-global-variables)
void* reserve = nullptr;

// Called by operator new when the heap cannot give what it asks for. The
// program stops at the first std::bad_alloc, so the handler runs once.
[[noreturn]] void out_of_memory() {
  std::set_new_handler(nullptr);
  // NOLINTNEXTLINE(cppcoreguidelines-no-malloc)
  std::free(reserve);
  reserve = nullptr;
  throw std::bad_alloc();
}

}  // namespace

int main() {
  // The reserve is taken before the C++ library allocates anything of the
  // program's, and a run that cannot have it stops here. It is kept for
  // the run, and the pointer that holds it, read by the handler, keeps the
  // compiler from leaving the allocation out, as it may with an allocation
  // freed unused. Coverage: this happens only with almost no memory left,
  // when the coverage run-time cannot write its counts either; the
  // out-of-memory tests run it in the other builds.
  // NOLINTNEXTLINE(cppcoreguidelines-no-malloc)
  reserve = std::malloc(kReserve);
  if (reserve == nullptr) {              // GCOVR_EXCL_BR_LINE: see above.
    report_failure("out of memory", 0);  // GCOVR_EXCL_LINE: see above.
    return 1;                            // GCOVR_EXCL_LINE: see above.
  }
  std::set_new_handler(out_of_memory);
  prepare_standard_streams();
  // The program uses no C stdio. Unsynchronised, std::cin reads through a
  // buffered file stream, which reports a read error instead of taking it
  // for the end of input, and reads a long name at buffer speed. The
  // streams' new buffers are allocated here.
  try {
    std::ios_base::sync_with_stdio(false);
    // It throws nothing else, so the branch that would pass on an exception
    // of another type is never taken.
  } catch (const std::bad_alloc&) {  // GCOVR_EXCL_BR_LINE
    report_failure("out of memory", 0);
    return 1;
  }
  // A console is read through a buffer of its own. Coverage: only Windows
  // has one, and the coverage build is a Linux one.
  if (std::streambuf* const console = console_input()) {  // GCOVR_EXCL_BR_LINE
    std::cin.rdbuf(console);  // GCOVR_EXCL_LINE: see above.
  }
  // The output buffer sits in static storage, not in this stack frame: the
  // program then needs hardly more stack than the system's smallest tools
  // do.
  static OutputBuffer::Buffer buffer;
  OutputBuffer output(STDOUT_FILENO, buffer);
  std::streambuf* const standard = std::cout.rdbuf(&output);
  int status = dialogo();
  // Standard output is closed and checked here, as some file systems report
  // a lost write only then. A failure already reported is not told twice.
  if (const int error = output.close(); error != 0 && status == 0) {
    report_failure("write error", error);
    status = 1;
  }
  // Only then is the rest of the console's line read, which may wait for
  // keys yet to come: the user sees the whole run first.
  finish_console_input();
  // The buffer ends with main(), and std::cout is flushed once more at exit.
  std::cout.rdbuf(standard);
  return status;
}
