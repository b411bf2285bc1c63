// Sets the input mode of its console, as a parent or an earlier program
// may leave it, then runs a program on the same console and ends with its
// status. The Windows console tests start the program so under wine.
// Usage: console_mode MODE PROGRAM [ARGUMENTS...]
// MODE is the mode's number, as SetConsoleMode takes it (0 and 1 lack
// ENABLE_LINE_INPUT; 7 is a new console's), and PROGRAM a Windows path.
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>

namespace {

// Says what went wrong on standard error and gives the status of a helper
// that could not do its work, which no program under test ends with.
int failed(const wchar_t* what) {
  std::fwprintf(stderr, L"console_mode: %ls (error %lu)\n", what,
                GetLastError());
  return 125;
}

// `argument` quoted for the command line, as the C run-time splits one:
// each run of backslashes before a quote, and before the closing quote,
// doubled, and each quote escaped.
std::wstring quoted(const wchar_t* argument) {
  std::wstring line = L"\"";
  std::size_t backslashes = 0;
  for (const wchar_t* at = argument; *at != L'\0'; ++at) {
    if (*at == L'\\') {
      ++backslashes;
      continue;
    }
    line.append(*at == L'"' ? (2 * backslashes) + 1 : backslashes, L'\\');
    backslashes = 0;
    line += *at;
  }
  line.append(2 * backslashes, L'\\');
  return line + L"\"";
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 3) {
    std::fwprintf(stderr, L"usage: console_mode MODE PROGRAM [ARGUMENTS...]\n");
    return 125;
  }
  wchar_t* end = nullptr;
  const unsigned long mode = std::wcstoul(argv[1], &end, 0);
  if (end == argv[1] || *end != L'\0') {
    std::fwprintf(stderr, L"console_mode: %ls is no mode\n", argv[1]);
    return 125;
  }
  if (SetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), mode) == 0) {
    return failed(L"standard input is a console whose mode cannot be set");
  }
  std::wstring line = quoted(argv[2]);
  for (int at = 3; at < argc; ++at) {
    line += L' ';
    line += quoted(argv[at]);
  }
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION started{};
  if (CreateProcessW(argv[2], line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                     nullptr, &startup, &started) == 0) {
    return failed(L"the program did not start");
  }
  CloseHandle(started.hThread);
  DWORD status = 0;
  if (WaitForSingleObject(started.hProcess, INFINITE) != WAIT_OBJECT_0 ||
      GetExitCodeProcess(started.hProcess, &status) == 0) {
    return failed(L"the program's status is unknown");
  }
  CloseHandle(started.hProcess);
  return static_cast<int>(status);
}
