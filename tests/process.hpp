#ifndef SCHEDA_TESTS_PROCESS_HPP
#define SCHEDA_TESTS_PROCESS_HPP

#include <sys/resource.h>
#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The tests write to the programs they start with write_all().
#include "tests/write_all.hpp"

// Runs a program as its own process, as a user or a script would, with the
// standard streams, limits and environment that a test gives it. A started
// program holds no descriptor but the three it is given, whatever the test
// runner holds, and every wait has a deadline, so a program that hangs
// fails its test instead of stopping the suite. Calls that a signal
// interrupts are made again.

// How long any one read from a program, or any wait for its end, may take.
inline constexpr std::chrono::seconds kDeadline{30};

// How long a program's captured output and error may stay open after it
// has ended. A process it left behind holding them would keep a caller
// such as `x=$(scheda)` waiting; wine's server lets go of its copies of
// them a moment after the program ends.
inline constexpr std::chrono::seconds kEndGrace{2};

// Readies the test runner before its first test: its standard descriptors
// are open (on /dev/null where the runner was started without one), so
// that no descriptor made later takes their place, and SIGPIPE is ignored,
// so that writing to a program that has ended fails a test instead of
// killing the runner. A started program gets no signal blocked and every
// signal at its default, whatever the runner inherited.
void prepare_test_runner();

// An open file descriptor, closed when it goes out of scope.
class Descriptor {
 public:
  explicit Descriptor(int fd);
  Descriptor(Descriptor&& other) noexcept;
  Descriptor& operator=(Descriptor&& other) noexcept;
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor();

  [[nodiscard]] int get() const { return fd_; }
  void close();

 private:
  int fd_;
};

// An unnamed temporary file that holds `bytes`, open at its start.
Descriptor temporary_file(std::string_view bytes = {});

// The file at `path`, opened with the open(2) `flags`; made with `mode`
// when the flags have O_CREAT.
Descriptor open_file(const char* path, int flags, mode_t mode = 0600);

// A pseudo-terminal: the user types into `user` and reads the screen there,
// and the program is given `program` as its terminal.
struct Terminal {
  Descriptor user;
  Descriptor program;
};

// How a pseudo-terminal passes bytes. kLine is a console's line mode
// without echo and without translating line ends on output, so that the
// program's bytes arrive as it wrote them and only they arrive. kRaw echoes
// nothing and passes every byte as it is, as a console host that takes a
// terminal over (wine's) sets it; its input then reads the same however
// early it is typed.
enum class TerminalMode { kLine, kRaw };

// A new pseudo-terminal, wide enough that a console host breaks no line of
// a test; nothing where the system cannot make one, with errno saying why.
std::optional<Terminal> make_terminal(TerminalMode mode);

// Waits until the program's side of a terminal in line mode holds at least
// `size` bytes of whole lines typed ahead, ready for a read; false when the
// deadline passes first.
bool holds_typed(const Terminal& terminal, std::size_t size);

struct Pipe {
  Descriptor read;
  Descriptor write;
};
Pipe make_pipe();

// Two connected sockets that keep each write apart (SOCK_SEQPACKET): what
// a program writes to one end, the other reads one write at a time, an
// empty write included.
Pipe make_packet_pipe();

// What a regular file holds from its current offset to its end.
std::string rest_of(int fd);

// What a regular file holds from its start.
std::string contents_of(int fd);

// Reads from a pipe or a packet pipe until at least `size` bytes have
// arrived, it has ended or the deadline has passed, and returns each
// read's bytes apart: bytes that came early show up as more than was asked
// for, and an empty packet as an empty piece.
std::vector<std::string> read_pieces(int fd, std::size_t size);

// The same pieces, joined.
std::string read_up_to(int fd, std::size_t size);

// What arrives on a pipe within `window`, which is nothing from a program
// that waits for its input.
std::string arriving_within(int fd, std::chrono::milliseconds window);

// A fault that a seccomp filter puts on the program's standard output, in
// the system calls themselves, so that it holds for any build of the
// program, static or dynamic, native or emulated.
enum class OutputFault {
  kNone,
  // close(2) of standard output fails with EIO, as on a file system that
  // reports a lost write only then.
  kCloseFails,
  // write(2) to standard output returns 0, taking nothing.
  kWriteTakesNothing,
  // write(2) of a full output buffer (OutputBuffer::kSize bytes) or more to
  // standard output fails with ENOSPC, as on a disk whose last free blocks
  // take only the smaller writes.
  kLargeWriteFails,
};

// A standard stream given as this is closed when the program starts.
inline constexpr int kClosed = -2;

// How to start a program. A standard stream left at -1 is /dev/null for
// input; for output and error, run() captures it.
struct Launch {
  int in = -1;
  int out = -1;
  int err = -1;
  // The address-space limit (as `ulimit -v` sets it), when not 0.
  rlim_t memory_limit = 0;
  // The largest file the program may write (as `ulimit -f` sets it), when
  // not RLIM_INFINITY. A write past it ends the program by SIGXFSZ, unless
  // that is ignored.
  rlim_t file_size_limit = RLIM_INFINITY;
  bool sigxfsz_ignored = false;
  std::vector<std::string> arguments{};
  // The program's whole environment when not empty; else the test's own,
  // as inherited_environment() gives it.
  std::vector<std::string> environment{};
  OutputFault output_fault = OutputFault::kNone;
  // SIGPIPE ignored, as a parent may leave it; else at its default.
  bool sigpipe_ignored = false;
  // Standard input, a terminal, made the controlling terminal of a session
  // of the program's own, with the program in its foreground, as a shell
  // starts a command in a terminal emulator: the line discipline's Ctrl+C
  // then sends it SIGINT.
  bool controlling_terminal = false;
};

// How a program ended: its exit status, or the signal that ended it, or
// the error of the execve(2) that failed to start it.
struct Ending {
  int status = -1;
  int signal = 0;
  int exec_error = 0;
};

// A started program. Destroying one that has not been waited for kills it.
class Process {
 public:
  Process(const std::string& program, const Launch& launch);
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;
  ~Process();

  // Waits for the end, and kills the program once the deadline has passed.
  Ending wait();

  // Waits until the program is blocked reading its standard input, or a
  // copy of it, as /proc/<pid>/syscall shows it. False when it ends first, or
  // is still busy when the deadline has passed.
  [[nodiscard]] bool waits_for_input() const;

  // Whether the program has ended, leaving it to wait().
  [[nodiscard]] bool has_ended() const;

 private:
  pid_t pid_ = -1;
  int exec_error_ = 0;
};

// Whether this system shows what system call a process is blocked in.
bool can_see_system_calls();

// The test's own environment without the variables by which the dynamic
// loader would load libraries of the test's surroundings into the program
// (LD_PRELOAD, LD_AUDIT), or write words of its own on the program's
// standard streams, or list the libraries instead of running it. A test
// that compares what the program writes then sees only the program's
// words, whatever preloads the suite runs under, as libfaketime is under
// reprotest; a test adds the preloads it means itself.
std::vector<std::string> inherited_environment();

struct Outcome {
  Ending ending;
  std::string out;
  std::string err;
  // How many writes standard error took, an empty one included.
  std::size_t err_writes = 0;
  // Whether captured output or error was still open kEndGrace after the
  // program ended, held by a process that it left behind.
  bool held_open = false;
};

// Runs a program to its end, which is when it has ended and its captured
// output and error have ended too. Standard output and error that the
// launch leaves at -1 are captured: output through a pipe, error through a
// packet pipe, which keeps each write apart and obeys no file-size limit.
Outcome run(const std::string& program, Launch launch);

#endif  // SCHEDA_TESTS_PROCESS_HPP
