#include "tests/process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

#include "app/output_buffer.hpp"

#include <linux/filter.h>
#include <linux/seccomp.h>

using Clock = std::chrono::steady_clock;

// Makes `call` again for as long as a signal interrupts it.
template <typename Call>
static auto retry_on_eintr(Call call) {
  auto result = call();
  while (result < 0 && errno == EINTR) {
    result = call();
  }
  return result;
}

void prepare_test_runner() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-vararg)
    if (::fcntl(fd, F_GETFD) < 0) {
      // The lowest free descriptor is this one.
      // NOLINTNEXTLINE(cppcoreguidelines-pro-type-vararg)
      static_cast<void>(::open("/dev/null", O_RDWR));
    }
  }
  static_cast<void>(::signal(SIGPIPE, SIG_IGN));
  // Ignored, SIGCHLD would take the programs' endings away from waitpid().
  static_cast<void>(::signal(SIGCHLD, SIG_DFL));
}

Descriptor::Descriptor(int fd) : fd_(fd) {
  if (fd_ < 0) {
    throw std::runtime_error("cannot open a descriptor");
  }
}

Descriptor::Descriptor(Descriptor&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)) {}

Descriptor& Descriptor::operator=(Descriptor&& other) noexcept {
  if (this != &other) {
    close();
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

Descriptor::~Descriptor() { close(); }

void Descriptor::close() {
  if (fd_ >= 0) {
    // Retrying a close(2) that a signal interrupted may close another
    // descriptor of the same number: Linux has closed it already.
    ::close(std::exchange(fd_, -1));
  }
}

Descriptor temporary_file(std::string_view bytes) {
  const char* folder = std::getenv("TMPDIR");
  std::string path = folder != nullptr ? folder : "/tmp";
  path += "/scheda_test.XXXXXX";
  Descriptor file(
      retry_on_eintr([&] { return ::mkostemp(path.data(), O_CLOEXEC); }));
  ::unlink(path.c_str());
  if (!write_all(file.get(), bytes)) {
    throw std::runtime_error("cannot write a temporary file");
  }
  ::lseek(file.get(), 0, SEEK_SET);
  return file;
}

Descriptor open_file(const char* path, int flags, mode_t mode) {
  return Descriptor(retry_on_eintr([&] {
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-vararg)
    return ::open(path, flags | O_CLOEXEC, mode);
  }));
}

std::optional<Terminal> make_terminal(TerminalMode mode) {
  const int user = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (user < 0) {
    return std::nullopt;
  }
  Descriptor user_side(user);
  std::array<char, 128> name{};
  if (::grantpt(user) != 0 || ::unlockpt(user) != 0 ||
      ::ptsname_r(user, name.data(), name.size()) != 0) {
    return std::nullopt;
  }
  // NOLINTNEXTLINE(cppcoreguidelines-pro-type-vararg)
  const int program = ::open(name.data(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (program < 0) {
    return std::nullopt;
  }
  Descriptor program_side(program);
  termios settings{};
  if (::tcgetattr(program, &settings) != 0) {
    return std::nullopt;
  }
  if (mode == TerminalMode::kRaw) {
    ::cfmakeraw(&settings);
  } else {
    settings.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL);
    settings.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  }
  const winsize size{
      .ws_row = 25, .ws_col = 4000, .ws_xpixel = 0, .ws_ypixel = 0};
  if (::tcsetattr(program, TCSANOW, &settings) != 0 ||
      // NOLINTNEXTLINE(cppcoreguidelines-pro-type-vararg)
      ::ioctl(program, TIOCSWINSZ, &size) != 0) {
    return std::nullopt;
  }
  return Terminal{.user = std::move(user_side),
                  .program = std::move(program_side)};
}

bool holds_typed(const Terminal& terminal, std::size_t size) {
  const Clock::time_point deadline = Clock::now() + kDeadline;
  // The line discipline takes typed bytes in a moment after the write.
  while (Clock::now() < deadline) {
    int ready = 0;
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-vararg)
    if (::ioctl(terminal.program.get(), TIOCINQ, &ready) != 0) {
      return false;
    }
    if (static_cast<std::size_t>(ready) >= size) {
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

Pipe make_pipe() {
  std::array<int, 2> ends{};
  if (::pipe2(ends.data(), O_CLOEXEC) != 0) {
    throw std::runtime_error("cannot make a pipe");
  }
  return Pipe{.read = Descriptor(ends[0]), .write = Descriptor(ends[1])};
}

Pipe make_packet_pipe() {
  std::array<int, 2> ends{};
  if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends.data()) !=
      0) {
    throw std::runtime_error("cannot make a socket pair");
  }
  ::shutdown(ends[0], SHUT_WR);
  ::shutdown(ends[1], SHUT_RD);
  // Each packet comes with its sender's credentials, so that an empty one
  // is told apart from the end, which comes with none.
  const int on = 1;
  ::setsockopt(ends[0], SOL_SOCKET, SO_PASSCRED, &on, sizeof on);
  return Pipe{.read = Descriptor(ends[0]), .write = Descriptor(ends[1])};
}

std::string rest_of(int fd) {
  std::string text;
  std::array<char, 65536> chunk{};
  ssize_t n = 0;
  while ((n = retry_on_eintr(
              [&] { return ::read(fd, chunk.data(), chunk.size()); })) > 0) {
    text.append(chunk.data(), static_cast<std::size_t>(n));
  }
  return text;
}

std::string contents_of(int fd) {
  ::lseek(fd, 0, SEEK_SET);
  return rest_of(fd);
}

// Reads what `fd` has next into `chunk`: a packet, or what a pipe holds.
// Returns its size, which is 0 for an empty packet, or -1 at the end.
static ssize_t read_piece(int fd, std::array<char, 65536>& chunk) {
  iovec bytes{.iov_base = chunk.data(), .iov_len = chunk.size()};
  alignas(cmsghdr) std::array<char, CMSG_SPACE(sizeof(ucred))> control{};
  msghdr message{};
  message.msg_iov = &bytes;
  message.msg_iovlen = 1;
  message.msg_control = control.data();
  message.msg_controllen = control.size();
  ssize_t n = retry_on_eintr([&] { return ::recvmsg(fd, &message, 0); });
  if (n < 0 && errno == ENOTSOCK) {
    n = retry_on_eintr([&] { return ::read(fd, chunk.data(), chunk.size()); });
    message.msg_controllen = 0;
  }
  return n > 0 || (n == 0 && message.msg_controllen != 0) ? n : -1;
}

// Reads from `fd` until at least `size` bytes have arrived, the other end
// has closed or `deadline` has passed, keeping each read's bytes apart.
static std::vector<std::string> read_until(int fd, std::size_t size,
                                           Clock::time_point deadline) {
  std::vector<std::string> pieces;
  std::size_t got = 0;
  std::array<char, 65536> chunk{};
  while (got < size) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - Clock::now());
    pollfd ready{.fd = fd, .events = POLLIN, .revents = 0};
    if (left.count() < 0 || retry_on_eintr([&] {
                              return ::poll(&ready, 1,
                                            static_cast<int>(left.count()));
                            }) <= 0) {
      break;
    }
    const ssize_t n = read_piece(fd, chunk);
    if (n < 0) {
      break;
    }
    pieces.emplace_back(chunk.data(), static_cast<std::size_t>(n));
    got += static_cast<std::size_t>(n);
  }
  return pieces;
}

static std::string joined(const std::vector<std::string>& pieces) {
  std::string text;
  for (const std::string& piece : pieces) {
    text += piece;
  }
  return text;
}

std::vector<std::string> read_pieces(int fd, std::size_t size) {
  return read_until(fd, size, Clock::now() + kDeadline);
}

std::string read_up_to(int fd, std::size_t size) {
  return joined(read_pieces(fd, size));
}

std::string arriving_within(int fd, std::chrono::milliseconds window) {
  return joined(read_until(fd, std::string::npos, Clock::now() + window));
}

// Pointers to the strings, ended by a null pointer, as execve(2) takes them.
static std::vector<char*> pointers_to(std::vector<std::string>& words) {
  std::vector<char*> pointers;
  pointers.reserve(words.size() + 1);
  for (std::string& word : words) {
    pointers.push_back(word.data());
  }
  pointers.push_back(nullptr);
  return pointers;
}

// In the child: makes `sources` its standard input, output and error (one
// that is kClosed is closed), puts `report` at descriptor 3, still closed
// at exec, and closes every other descriptor, those below `limit` where the
// kernel has no close_range(2).
// Each source is first copied above the standard descriptors, so that
// setting one cannot overwrite the source of another, and so that no dup2
// has the same source and target, which would keep the source's
// close-on-exec. Only async-signal-safe calls.
static void set_standard_descriptors(const std::array<int, 3>& sources,
                                     int report, int limit) {
  constexpr int kReport = 3;
  std::array<int, 4> copies{};
  const std::array<int, 4> all{sources[0], sources[1], sources[2], report};
  for (std::size_t i = 0; i < all.size(); ++i) {
    if (all.at(i) == kClosed) {
      copies.at(i) = kClosed;
      continue;
    }
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-vararg)
    copies.at(i) = ::fcntl(all.at(i), F_DUPFD_CLOEXEC, kReport + 1);
    if (copies.at(i) < 0) {
      ::_exit(126);
    }
  }
  for (std::size_t i = 0; i < copies.size(); ++i) {
    if (copies.at(i) == kClosed) {
      ::close(static_cast<int>(i));
      continue;
    }
    const int flags = static_cast<int>(i) == kReport ? O_CLOEXEC : 0;
    if (::dup3(copies.at(i), static_cast<int>(i), flags) < 0) {
      ::_exit(126);
    }
  }
  if (::close_range(kReport + 1, ~0U, 0) != 0) {
    for (int fd = kReport + 1; fd < limit; ++fd) {
      ::close(fd);
    }
  }
}

// In the child: gives the program no signal blocked and every signal at
// its default. A runner may have been started with some blocked or ignored
// (as nohup, a shell's background job or `env --block-signal` leave them),
// and both are inherited across exec; handlers are not. It ignores SIGPIPE
// itself.
static void reset_signals() {
  sigset_t none;
  ::sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  for (int signal = 1; signal < NSIG; ++signal) {
    // SIGKILL and SIGSTOP, and the real-time signals that the C library
    // keeps for itself, refuse; they are at their default anyway.
    static_cast<void>(::signal(signal, SIG_DFL));
  }
}

// In the child: puts `fault` on standard output with a seccomp filter that
// answers the system call itself: the call on descriptor 1 whose byte
// count is at least `least` gets `answer`. The filter reads the low half
// of each argument.
static bool put_fault(OutputFault fault) {
  std::uint32_t call = SYS_write;
  std::uint32_t least = 0;
  // Errno 0 makes the call return 0.
  std::uint32_t answer = SECCOMP_RET_ERRNO;
  switch (fault) {
    case OutputFault::kNone:
      return true;
    case OutputFault::kCloseFails:
      call = SYS_close;
      answer |= EIO;
      break;
    case OutputFault::kWriteTakesNothing:
      break;
    case OutputFault::kLargeWriteFails:
      least = OutputBuffer::kSize;
      answer |= ENOSPC;
      break;
  }
  constexpr std::uint32_t kLowHalf =
      __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__ ? sizeof(std::uint32_t) : 0;
  constexpr std::uint32_t kDescriptor = offsetof(seccomp_data, args) + kLowHalf;
  constexpr std::uint32_t kCount =
      offsetof(seccomp_data, args) + (2 * sizeof(std::uint64_t)) + kLowHalf;
  std::array<sock_filter, 8> program{{
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, call, 0, 5),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, kDescriptor),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, STDOUT_FILENO, 0, 3),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, kCount),
      BPF_JUMP(BPF_JMP | BPF_JGE | BPF_K, least, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, answer),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  }};
  const sock_fprog filter{.len = static_cast<unsigned short>(program.size()),
                          .filter = program.data()};
  // NOLINTBEGIN(cppcoreguidelines-pro-type-vararg)
  return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
         ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter) == 0;
  // NOLINTEND(cppcoreguidelines-pro-type-vararg)
}

// In the child: makes standard input, a terminal, the controlling terminal
// of a new session that the child leads. Its process group is then the
// terminal's foreground one, to which the line discipline sends SIGINT.
static bool take_terminal() {
  // NOLINTNEXTLINE(cppcoreguidelines-pro-type-vararg)
  return ::setsid() >= 0 && ::ioctl(STDIN_FILENO, TIOCSCTTY, 0) == 0;
}

// The variables by which the dynamic loader loads code into a program,
// writes on its standard streams, or lists its libraries instead of
// starting it.
constexpr std::array<std::string_view, 5> kLoaderVariables{
    "LD_PRELOAD", "LD_AUDIT", "LD_DEBUG", "LD_SHOW_AUXV",
    "LD_TRACE_LOADED_OBJECTS"};

std::vector<std::string> inherited_environment() {
  std::vector<std::string> variables;
  // environ is an array that a null pointer ends.
  // NOLINTNEXTLINE(cppcoreguidelines-pro-bounds-pointer-arithmetic)
  for (char** variable = environ; *variable != nullptr; ++variable) {
    const std::string_view setting = *variable;
    const std::string_view name = setting.substr(0, setting.find('='));
    if (std::ranges::find(kLoaderVariables, name) == kLoaderVariables.end()) {
      variables.emplace_back(setting);
    }
  }
  return variables;
}

// Starts the program and returns its process id. A start that fails in the
// child, the execve(2) itself or what comes before it, is told to the
// parent through `report`, which closes at a successful exec.
static pid_t start(const std::string& program, const Launch& launch,
                   int report) {
  std::vector<std::string> words{program};
  words.insert(words.end(), launch.arguments.begin(), launch.arguments.end());
  std::vector<std::string> variables =
      launch.environment.empty() ? inherited_environment() : launch.environment;
  const std::vector<char*> argv = pointers_to(words);
  const std::vector<char*> envp = pointers_to(variables);
  char* const* const environment = envp.data();
  const Descriptor nothing = open_file("/dev/null", O_RDONLY);
  const int in = launch.in == -1 ? nothing.get() : launch.in;
  const auto open_max = static_cast<int>(::sysconf(_SC_OPEN_MAX));

  const pid_t pid = ::fork();
  if (pid < 0) {
    throw std::runtime_error("cannot fork");
  }
  if (pid == 0) {
    // Only async-signal-safe calls from here on.
    reset_signals();
    if (launch.sigpipe_ignored) {
      static_cast<void>(::signal(SIGPIPE, SIG_IGN));
    }
    if (launch.memory_limit != 0) {
      const rlimit limit{.rlim_cur = launch.memory_limit,
                         .rlim_max = launch.memory_limit};
      ::setrlimit(RLIMIT_AS, &limit);
    }
    if (launch.file_size_limit != RLIM_INFINITY) {
      const rlimit limit{.rlim_cur = launch.file_size_limit,
                         .rlim_max = launch.file_size_limit};
      ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    if (launch.sigxfsz_ignored) {
      static_cast<void>(::signal(SIGXFSZ, SIG_IGN));
    }
    set_standard_descriptors({in, launch.out, launch.err}, report, open_max);
    if ((!launch.controlling_terminal || take_terminal()) &&
        put_fault(launch.output_fault)) {
      ::execve(argv[0], argv.data(), environment);
    }
    const int error = errno;
    if (::write(3, &error, sizeof error) != sizeof error) {
      // The reason has nowhere else to go: the child ends as the failures
      // before it that cannot say why do.
      ::_exit(126);
    }
    ::_exit(127);
  }
  return pid;
}

Process::Process(const std::string& program, const Launch& launch) {
  Pipe report = make_pipe();
  pid_ = start(program, launch, report.write.get());
  report.write.close();
  int error = 0;
  if (retry_on_eintr([&] {
        return ::read(report.read.get(), &error, sizeof error);
      }) == sizeof error) {
    exec_error_ = error;
  }
}

Process::~Process() {
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    retry_on_eintr([&] { return ::waitpid(pid_, nullptr, 0); });
  }
}

Ending Process::wait() {
  const Clock::time_point deadline = Clock::now() + kDeadline;
  int status = 0;
  pid_t ended = 0;
  while ((ended = retry_on_eintr(
              [&] { return ::waitpid(pid_, &status, WNOHANG); })) == 0 &&
         Clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  if (ended == 0) {
    ::kill(pid_, SIGKILL);
    ended = retry_on_eintr([&] { return ::waitpid(pid_, &status, 0); });
  }
  pid_ = -1;
  if (ended < 0) {
    throw std::runtime_error("cannot wait for the program");
  }
  if (exec_error_ != 0) {
    return Ending{.exec_error = exec_error_};
  }
  if (WIFSIGNALED(status)) {
    return Ending{.signal = WTERMSIG(status)};
  }
  return Ending{.status = WEXITSTATUS(status)};
}

// The number of the system call that /proc/<pid>/syscall shows the process
// blocked in, and its first argument; the call is -1 while it runs.
struct Blocked {
  long call = -1;
  unsigned long long first = 0;
};

static bool blocked_in(pid_t pid, Blocked& blocked) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/syscall");
  std::string call;
  if (!(file >> call)) {
    return false;
  }
  blocked = Blocked{};
  if (call != "running") {
    blocked.call = std::stol(call);
    file >> std::hex >> blocked.first;
  }
  return true;
}

bool can_see_system_calls() {
  Blocked self;
  return blocked_in(::getpid(), self);
}

// Whether the descriptor `fd` of the process `pid` is open on the file of
// its standard input. wine, for one, reads a copy of descriptor 0 that its
// server hands the program.
static bool on_standard_input(pid_t pid, unsigned long long fd) {
  const std::string folder = "/proc/" + std::to_string(pid) + "/fd/";
  struct stat input = {};
  struct stat file = {};
  return ::stat((folder + "0").c_str(), &input) == 0 &&
         ::stat((folder + std::to_string(fd)).c_str(), &file) == 0 &&
         input.st_dev == file.st_dev && input.st_ino == file.st_ino;
}

bool Process::has_ended() const {
  siginfo_t ended{};
  return ::waitid(P_PID, static_cast<id_t>(pid_), &ended,
                  WEXITED | WNOHANG | WNOWAIT) != 0 ||
         ended.si_pid != 0;
}

bool Process::waits_for_input() const {
  const Clock::time_point deadline = Clock::now() + kDeadline;
  while (Clock::now() < deadline) {
    Blocked blocked;
    siginfo_t ended{};
    // WNOWAIT leaves an ended program to wait().
    if (::waitid(P_PID, static_cast<id_t>(pid_), &ended,
                 WEXITED | WNOHANG | WNOWAIT) != 0 ||
        ended.si_pid != 0 || !blocked_in(pid_, blocked)) {
      return false;
    }
    if (blocked.call == SYS_read && on_standard_input(pid_, blocked.first)) {
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

// Takes the next piece of each captured stream that poll(2) found ready
// into `texts`, and counts the pieces of the error, the second; a stream
// that has ended is set to -1, which poll(2) passes over.
static void take_ready(std::array<pollfd, 2>& ends,
                       const std::array<std::string*, 2>& texts,
                       std::size_t& err_writes) {
  std::array<char, 65536> chunk{};
  for (std::size_t i = 0; i < ends.size(); ++i) {
    if (ends.at(i).fd < 0 || ends.at(i).revents == 0) {
      continue;
    }
    const ssize_t n = read_piece(ends.at(i).fd, chunk);
    if (n < 0) {
      ends.at(i).fd = -1;
      continue;
    }
    texts.at(i)->append(chunk.data(), static_cast<std::size_t>(n));
    err_writes += i == 1 ? 1 : 0;
  }
}

// Reads the program's captured output and error, each a descriptor or -1,
// until both have ended, the deadline has passed, or the program has ended
// and kEndGrace has passed since. Returns whether one was still open then.
static bool capture(const Process& process, int out, int err,
                    Outcome& outcome) {
  std::array<pollfd, 2> ends{{{.fd = out, .events = POLLIN, .revents = 0},
                              {.fd = err, .events = POLLIN, .revents = 0}}};
  Clock::time_point deadline = Clock::now() + kDeadline;
  bool ended = false;
  // While the program runs, it is looked at again at least this often.
  constexpr std::chrono::milliseconds kLook{10};
  while (ends[0].fd >= 0 || ends[1].fd >= 0) {
    if (!ended && process.has_ended()) {
      ended = true;
      deadline = std::min(deadline, Clock::now() + kEndGrace);
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - Clock::now());
    if (left.count() < 0) {
      break;
    }
    const auto wait = ended ? left : std::min(left, kLook);
    const int ready =
        ::poll(ends.data(), ends.size(), static_cast<int>(wait.count()));
    if (ready < 0 && errno != EINTR) {
      break;
    }
    if (ready > 0) {
      take_ready(ends, {&outcome.out, &outcome.err}, outcome.err_writes);
    }
  }
  return ends[0].fd >= 0 || ends[1].fd >= 0;
}

Outcome run(const std::string& program, Launch launch) {
  Pipe out = make_pipe();
  Pipe err = make_packet_pipe();
  const bool out_captured = launch.out == -1;
  if (out_captured) {
    launch.out = out.write.get();
  }
  const bool err_captured = launch.err == -1;
  if (err_captured) {
    launch.err = err.write.get();
  }
  Process process(program, launch);
  // Only the program holds the write ends now, so each capture ends when
  // the program and whatever it started have let go of them.
  out.write.close();
  err.write.close();
  Outcome outcome;
  outcome.held_open = capture(process, out_captured ? out.read.get() : -1,
                              err_captured ? err.read.get() : -1, outcome);
  outcome.ending = process.wait();
  return outcome;
}
