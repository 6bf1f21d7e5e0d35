// Starts a program with exactly the whole command line it is given, as a
// Windows host such as PRTG does, so that a test can hand over quotes,
// backslashes and control characters no argv would carry unchanged.
//   launcher HEX
// HEX is the command line, program first, as two hex digits per byte: no
// layer of quoting between the test and CreateProcessA. The standard
// streams are passed on; the exit status is the started program's, or 125
// (with a line on standard error) when it cannot be started.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int CannotStart = 125;

void Complain(const std::string& text) {
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_ERROR_HANDLE), text.data(), static_cast<DWORD>(text.size()), &written,
            nullptr);
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool Decode(const char* hex, std::string& bytes) {
  size_t length = std::strlen(hex);
  if (length % 2 != 0) return false;
  for (size_t i = 0; i < length; i += 2) {
    int high = HexValue(hex[i]);
    int low = HexValue(hex[i + 1]);
    // A zero byte would end the line early without anyone noticing.
    if (high < 0 || low < 0 || (high == 0 && low == 0)) return false;
    bytes += static_cast<char>(high * 16 + low);
  }
  return true;
}

// Our own standard handle as one the child inherits.
HANDLE Inheritable(DWORD stream) {
  HANDLE own = GetStdHandle(stream);
  HANDLE copy = nullptr;
  if (own == nullptr || own == INVALID_HANDLE_VALUE ||
      !DuplicateHandle(GetCurrentProcess(), own, GetCurrentProcess(), &copy, 0, TRUE,
                       DUPLICATE_SAME_ACCESS)) {
    return own;
  }
  return copy;
}

}  // namespace

int main(int argc, char** argv) {
  std::string line;
  if (argc != 2 || !Decode(argv[1], line) || line.empty()) {
    Complain("usage: launcher HEX (the whole command line, two hex digits per byte)\r\n");
    return CannotStart;
  }
  std::vector<char> mutableLine(line.begin(), line.end());
  mutableLine.push_back('\0');

  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = Inheritable(STD_INPUT_HANDLE);
  startup.hStdOutput = Inheritable(STD_OUTPUT_HANDLE);
  startup.hStdError = Inheritable(STD_ERROR_HANDLE);
  PROCESS_INFORMATION child = {};
  if (!CreateProcessA(nullptr, mutableLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                      &startup, &child)) {
    Complain("launcher: cannot start " + line + ", error " + std::to_string(GetLastError()) +
             "\r\n");
    return CannotStart;
  }
  CloseHandle(child.hThread);
  WaitForSingleObject(child.hProcess, INFINITE);
  DWORD code = CannotStart;
  GetExitCodeProcess(child.hProcess, &code);
  CloseHandle(child.hProcess);
  return static_cast<int>(code);
}
