#include <unistd.h>

#include <cstdlib>
#include <iostream>
#include <new>
#include <streambuf>

#include "app/dialogo.hpp"
#include "app/failure.hpp"
#include "app/output_buffer.hpp"
#include "app/platform.hpp"

int main() {
  // Throwing std::bad_alloc takes memory: from the heap, or else from the
  // emergency memory that the C++ run-time sets aside at start, when the
  // heap has it to give. A run that starts with no heap at all would abort
  // at the first failed allocation, so it stops here instead. Coverage:
  // this happens only with almost no memory left, when the coverage
  // run-time cannot write its counts either; the out-of-memory tests run it
  // in the other builds.
  // NOLINTNEXTLINE(cppcoreguidelines-no-malloc)
  void* const heap = std::malloc(1);
  if (heap == nullptr) {                 // GCOVR_EXCL_BR_LINE: see above.
    report_failure("out of memory", 0);  // GCOVR_EXCL_LINE: see above.
    return 1;                            // GCOVR_EXCL_LINE: see above.
  }
  // NOLINTNEXTLINE(cppcoreguidelines-no-malloc)
  std::free(heap);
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
