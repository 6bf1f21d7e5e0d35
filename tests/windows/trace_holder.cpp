// Holds a file open for writing, as a running sensor holds its trace file,
// so that a test can show what a second run does meanwhile.
//   trace_holder PATH MILLISECONDS
// Prints "held" (CR LF) once the file is open, keeps it for MILLISECONDS,
// then closes it. Exit status 2 when the file cannot be opened.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cstdlib>
#include <string>

namespace {

void Write(DWORD stream, const std::string& text) {
  DWORD written = 0;
  WriteFile(GetStdHandle(stream), text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    Write(STD_ERROR_HANDLE, "usage: trace_holder PATH MILLISECONDS\r\n");
    return 2;
  }
  HANDLE file = CreateFileA(argv[1], GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    Write(STD_ERROR_HANDLE, "trace_holder: cannot open " + std::string(argv[1]) + ", error " +
                                std::to_string(GetLastError()) + "\r\n");
    return 2;
  }
  Write(STD_OUTPUT_HANDLE, "held\r\n");
  Sleep(static_cast<DWORD>(std::strtoul(argv[2], nullptr, 10)));
  CloseHandle(file);
  return 0;
}
