#include "tests/process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <csignal>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>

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
    ::close(std::exchange(fd_, -1));
  }
}

Descriptor temporary_file(std::string_view bytes) {
  const char* folder = std::getenv("TMPDIR");
  std::string path = folder != nullptr ? folder : "/tmp";
  path += "/scheda_test.XXXXXX";
  Descriptor file(::mkostemp(path.data(), O_CLOEXEC));
  ::unlink(path.c_str());
  while (!bytes.empty()) {
    const ssize_t n = ::write(file.get(), bytes.data(), bytes.size());
    if (n <= 0) {
      throw std::runtime_error("cannot write a temporary file");
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  ::lseek(file.get(), 0, SEEK_SET);
  return file;
}

Descriptor open_file(const char* path, int flags) {
  // NOLINTNEXTLINE(cppcoreguidelines-pro-type-vararg)
  return Descriptor(::open(path, flags | O_CLOEXEC));
}

Pipe make_pipe() {
  std::array<int, 2> ends{};
  if (::pipe2(ends.data(), O_CLOEXEC) != 0) {
    throw std::runtime_error("cannot make a pipe");
  }
  return Pipe{Descriptor(ends[0]), Descriptor(ends[1])};
}

std::string rest_of(int fd) {
  std::string text;
  std::array<char, 65536> chunk{};
  ssize_t n = 0;
  while ((n = ::read(fd, chunk.data(), chunk.size())) > 0) {
    text.append(chunk.data(), static_cast<std::size_t>(n));
  }
  return text;
}

std::string contents_of(int fd) {
  ::lseek(fd, 0, SEEK_SET);
  return rest_of(fd);
}

std::string read_up_to(int fd, std::size_t size) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + kDeadline;
  std::string got;
  std::array<char, 65536> chunk{};
  while (got.size() < size) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - Clock::now());
    pollfd ready{fd, POLLIN, 0};
    if (left.count() <= 0 ||
        ::poll(&ready, 1, static_cast<int>(left.count())) <= 0) {
      break;
    }
    const ssize_t n = ::read(fd, chunk.data(), chunk.size());
    if (n <= 0) {
      break;
    }
    got.append(chunk.data(), static_cast<std::size_t>(n));
  }
  return got;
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

// Starts the program and returns its process id.
static pid_t start(const std::string& program, const Launch& launch) {
  std::vector<std::string> words{program};
  words.insert(words.end(), launch.arguments.begin(), launch.arguments.end());
  std::vector<std::string> variables = launch.environment;
  const std::vector<char*> argv = pointers_to(words);
  const std::vector<char*> envp = pointers_to(variables);
  char* const* const environment =
      launch.environment.empty() ? environ : envp.data();
  const Descriptor nothing = open_file("/dev/null", O_RDONLY);
  const int in = launch.in >= 0 ? launch.in : nothing.get();

  const pid_t pid = ::fork();
  if (pid < 0) {
    throw std::runtime_error("cannot fork");
  }
  if (pid == 0) {
    // Only async-signal-safe calls from here on. The test runner may ignore
    // SIGPIPE, and an ignored signal stays ignored across exec.
    static_cast<void>(::signal(SIGPIPE, SIG_DFL));
    if (launch.memory_limit != 0) {
      const rlimit limit{launch.memory_limit, launch.memory_limit};
      ::setrlimit(RLIMIT_AS, &limit);
    }
    if (launch.file_size_limit != RLIM_INFINITY) {
      const rlimit limit{launch.file_size_limit, launch.file_size_limit};
      ::setrlimit(RLIMIT_FSIZE, &limit);
      static_cast<void>(::signal(SIGXFSZ, SIG_IGN));
    }
    ::dup2(in, STDIN_FILENO);
    ::dup2(launch.out, STDOUT_FILENO);
    ::dup2(launch.err, STDERR_FILENO);
    ::execve(argv[0], argv.data(), environment);
    ::_exit(127);
  }
  return pid;
}

Process::Process(const std::string& program, const Launch& launch)
    : pid_(start(program, launch)) {}

Process::~Process() {
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
}

Ending Process::wait() {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + kDeadline;
  int status = 0;
  pid_t ended = 0;
  while ((ended = ::waitpid(pid_, &status, WNOHANG)) == 0 &&
         Clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  if (ended == 0) {
    ::kill(pid_, SIGKILL);
    ended = ::waitpid(pid_, &status, 0);
  }
  pid_ = -1;
  if (ended < 0) {
    throw std::runtime_error("cannot wait for the program");
  }
  if (WIFSIGNALED(status)) {
    return Ending{.signal = WTERMSIG(status)};
  }
  return Ending{.status = WEXITSTATUS(status)};
}

Outcome run(const std::string& program, Launch launch) {
  const Descriptor out = temporary_file();
  Pipe err = make_pipe();
  if (launch.out < 0) {
    launch.out = out.get();
  }
  const bool err_captured = launch.err < 0;
  if (err_captured) {
    launch.err = err.write.get();
  }
  Process process(program, launch);
  // Only the program holds the pipe's write end now, so the read below ends
  // when the program does.
  err.write.close();
  Outcome outcome;
  if (err_captured) {
    outcome.err = read_up_to(err.read.get(), std::string::npos);
  }
  outcome.ending = process.wait();
  outcome.out = contents_of(out.get());
  return outcome;
}
