// Sets the input mode of its console, as a parent or an earlier program
// may leave it, then runs a program on the same console and ends with its
// status. The Windows console tests start the program so under wine.
// Usage: console_mode MODE PROGRAM [ARGUMENTS...]
// MODE is the mode's number, as SetConsoleMode takes it (0 and 1 lack
// ENABLE_LINE_INPUT; 7 is a new console's), and PROGRAM a Windows path.
#include <windows.h>

#include <cstddef>
#include <iostream>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

namespace {

// The status of a helper that could not do its work, which no program
// under test ends with.
constexpr int kHelperFailed = 125;

// Says what went wrong, with the Windows error of the call that failed.
int failed(std::wstring_view what) {
  const DWORD error = GetLastError();
  std::wcerr << L"console_mode: " << what << L" (error " << error << L")\n";
  return kHelperFailed;
}

// `argument` quoted for the command line, as the C run-time splits one:
// each run of backslashes before a quote, and before the closing quote,
// doubled, and each quote escaped.
std::wstring quoted(std::wstring_view argument) {
  std::wstring line = L"\"";
  std::size_t backslashes = 0;
  for (const wchar_t unit : argument) {
    if (unit == L'\\') {
      ++backslashes;
      continue;
    }
    line.append(unit == L'"' ? (2 * backslashes) + 1 : backslashes, L'\\');
    backslashes = 0;
    line += unit;
  }
  line.append(2 * backslashes, L'\\');
  return line + L"\"";
}

// The mode that `text` gives in full, decimal or 0x hexadecimal; false
// where it gives none.
bool mode_of(const std::wstring& text, DWORD& mode) {
  std::size_t end = 0;
  try {
    mode = std::stoul(text, &end, 0);
  } catch (const std::logic_error&) {
    return false;
  }
  return end == text.size();
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const std::span<wchar_t*> arguments(argv, static_cast<std::size_t>(argc));
  if (arguments.size() < 3) {
    std::wcerr << L"usage: console_mode MODE PROGRAM [ARGUMENTS...]\n";
    return kHelperFailed;
  }
  DWORD mode = 0;
  if (!mode_of(arguments[1], mode)) {
    std::wcerr << L"console_mode: " << arguments[1] << L" is no mode\n";
    return kHelperFailed;
  }
  if (SetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), mode) == 0) {
    return failed(L"standard input is no console whose mode can be set");
  }
  std::wstring line = quoted(arguments[2]);
  for (const wchar_t* argument : arguments.subspan(3)) {
    line += L' ';
    line += quoted(argument);
  }
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION started{};
  if (CreateProcessW(arguments[2], line.data(), nullptr, nullptr, TRUE, 0,
                     nullptr, nullptr, &startup, &started) == 0) {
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
