// The 8-bit Windows API throughout: paths, the command line and the files
// are bytes in the system code page, and nothing here converts them.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <winsock2.h>
// After winsock2.h, which it needs.
#include <mstcpip.h>
#include <windows.h>
#include <ws2tcpip.h>

#include <fcntl.h>
#include <io.h>
#include <string.h>

#include <algorithm>
#include <stdexcept>
#include <string>

#include "base/command_line.h"
#include "platform/platform.h"

namespace {

// The largest piece handed to one ReadFile or WriteFile call.
constexpr DWORD MaxTransfer = 1u << 30;

std::string SystemMessage(DWORD code) {
  char text[512];
  DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                code, 0, text, sizeof text, nullptr);
  while (length > 0 && (text[length - 1] == '\r' || text[length - 1] == '\n' ||
                        text[length - 1] == ' ' || text[length - 1] == '.')) {
    --length;
  }
  std::string message(text, length);
  if (message.empty()) message = "system error";
  return message + " (" + std::to_string(code) + ")";
}

std::runtime_error IoFailure(const std::string& what, DWORD code) {
  return std::runtime_error(what + ": " + SystemMessage(code));
}

HANDLE AsHandle(intptr_t file) { return reinterpret_cast<HANDLE>(file); }
intptr_t AsFile(HANDLE handle) { return reinterpret_cast<intptr_t>(handle); }

void WriteAll(HANDLE handle, const std::string& bytes, const std::string& what) {
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) {
    throw std::runtime_error(what + ": there is no such handle");
  }
  size_t done = 0;
  while (done < bytes.size()) {
    DWORD piece = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, MaxTransfer));
    DWORD written = 0;
    if (!WriteFile(handle, bytes.data() + done, piece, &written, nullptr)) {
      throw IoFailure(what, GetLastError());
    }
    if (written == 0) throw std::runtime_error(what + ": nothing was written");
    done += written;
  }
}

// Why the last open for reading failed, for the read that reports it.
DWORD openForReadingError = ERROR_SUCCESS;

// The path the system reached for the handle, links resolved; "" when it
// cannot tell.
std::string FinalPath(HANDLE handle) {
  std::string buffer(MAX_PATH, '\0');
  for (;;) {
    DWORD length = GetFinalPathNameByHandleA(handle, &buffer[0], static_cast<DWORD>(buffer.size()),
                                             FILE_NAME_NORMALIZED);
    if (length == 0) return "";
    if (length < buffer.size()) {
      buffer.resize(length);
      return buffer;
    }
    buffer.resize(length);
  }
}

// False when the open ended somewhere else than at the name in its folder:
// a link whose attributes do not show it, such as a Unix link under Wine.
// Links in the folder part are resolved on both sides and so do not count.
bool OpenedWhereNamed(HANDLE file, const std::string& path) {
  size_t cut = path.find_last_of("\\/");
  std::string folder = cut == std::string::npos ? "." : path.substr(0, cut + 1);
  std::string name = cut == std::string::npos ? path : path.substr(cut + 1);
  HANDLE directory = CreateFileA(folder.c_str(), FILE_READ_ATTRIBUTES,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (directory == INVALID_HANDLE_VALUE) return true;
  std::string expected = FinalPath(directory);
  CloseHandle(directory);
  std::string reached = FinalPath(file);
  // Some file systems cannot say; the attribute check then stands alone.
  if (expected.empty() || reached.empty()) return true;
  if (expected.back() != '\\') expected += '\\';
  expected += name;
  return _stricmp(reached.c_str(), expected.c_str()) == 0;
}

// The path of the program file that runs; "" when the system cannot tell.
std::string ModulePath() {
  std::string buffer(MAX_PATH, '\0');
  for (;;) {
    DWORD length = GetModuleFileNameA(nullptr, &buffer[0], static_cast<DWORD>(buffer.size()));
    if (length == 0) return "";
    if (length < buffer.size()) {
      buffer.resize(length);
      return buffer;
    }
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace

void PreparePlatform() {
  // An unattended sensor must never stop at a system dialog (no disk in a
  // drive, a crash box) while PRTG waits for its output.
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
  // Output goes out through WriteFile; should anything use the C streams,
  // they must not turn CR LF into CR CR LF either.
  _setmode(0, _O_BINARY);
  _setmode(1, _O_BINARY);
  _setmode(2, _O_BINARY);
}

std::vector<std::string> CommandLineParameters(int, char**) {
  // The C runtime's argv applies backslash and doubled-quote escapes that
  // PRTG's sensor lines do not expect, so the whole line is split here.
  const char* line = GetCommandLineA();
  std::vector<std::string> items = SplitCommandLine(line == nullptr ? "" : line);
  if (items.empty()) return {};
  items.erase(items.begin());
  return items;
}

std::string ProgramFileName(int, char**) {
  // argv[0] is whatever the starting program wrote; the module's own path
  // names the file that runs.
  std::string path = ModulePath();
  return path.substr(path.find_last_of("\\/") + 1);
}

std::string CurrentDirectory() {
  std::string buffer(MAX_PATH, '\0');
  for (;;) {
    DWORD length = GetCurrentDirectoryA(static_cast<DWORD>(buffer.size()), &buffer[0]);
    if (length == 0) {
      DWORD code = GetLastError();
      throw IoFailure("cannot read the current directory", code);
    }
    // Too small a buffer gives the size needed, its terminating zero included.
    if (length < buffer.size()) {
      buffer.resize(length);
      return buffer;
    }
    buffer.resize(length);
  }
}

char PathSeparator() { return '\\'; }

std::string PrtgPathFile() { return "C:\\Prtg_Path.Txt"; }

// An admin installs the program beside Vantrel.ini; a host that starts it
// in a working directory of its own still finds the installation there.
std::string FixedSensorDirectory() {
  std::string path = ModulePath();
  size_t separator = path.find_last_of("\\/");
  return separator == std::string::npos ? "" : path.substr(0, separator);
}

bool FileExists(const std::string& path) {
  DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

intptr_t OpenFileForReading(const std::string& path) {
  // Whoever else has the file open, for reading or for writing, may keep it.
  HANDLE handle = CreateFileA(path.c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    openForReadingError = GetLastError();
    return -1;
  }
  return AsFile(handle);
}

size_t ReadFileChunk(intptr_t file, char* buffer, size_t size, const std::string& path) {
  if (file < 0) {
    throw IoFailure("cannot read " + path + ": it cannot be opened", openForReadingError);
  }
  DWORD piece = static_cast<DWORD>(std::min<size_t>(size, MaxTransfer));
  DWORD got = 0;
  if (!ReadFile(AsHandle(file), buffer, piece, &got, nullptr)) {
    DWORD code = GetLastError();
    throw IoFailure("cannot read " + path, code);
  }
  return got;
}

void ReleaseFile(intptr_t file) {
  if (file >= 0) CloseHandle(AsHandle(file));
}

TimeOfDay LocalTimeOfDay() {
  SYSTEMTIME now;
  GetLocalTime(&now);
  return {now.wHour, now.wMinute, now.wSecond};
}

// No ping: an answer to ICMP echo says nothing about port 102, and plant
// firewalls often drop it. ProbePlcPort bounds the wait instead.
int LibraryPingTimeout(int) { return 0; }

namespace {

PortAnswer AnswerOfError(int error) {
  switch (error) {
    case WSAEHOSTUNREACH:
      return PortAnswer::HostUnreachable;
    case WSAENETUNREACH:
      return PortAnswer::NetworkUnreachable;
    default:
      return PortAnswer::Refused;
  }
}

}  // namespace

int SocketTimeoutError() { return WSAETIMEDOUT; }

PortAnswer TestTcpPort(const std::string& address, int port, int limitMs) {
  WSADATA winsock;
  if (WSAStartup(MAKEWORD(2, 2), &winsock) != 0) return PortAnswer::Silent;
  // Read as the library reads it.
  unsigned long host = inet_addr(address.c_str());
  SOCKET probe = host == INADDR_NONE ? INVALID_SOCKET : socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  PortAnswer answer = host == INADDR_NONE ? PortAnswer::NoAddress : PortAnswer::Silent;
  if (probe != INVALID_SOCKET) {
    // Windows answers a refusal by sending its SYN again, a second or more
    // before it gives up; a refused port must read as refused, not as silent,
    // so one refusal is final. Windows 7 and Server 2008 R2 know no such
    // setting: a refusal there would read as silence, which is why the
    // manifest names Windows 8 as the oldest supported system. Wine lacks
    // the setting too, and its refusals arrive at once.
    TCP_INITIAL_RTO_PARAMETERS oneSyn = {TCP_INITIAL_RTO_UNSPECIFIED_RTT,
                                         TCP_INITIAL_RTO_NO_SYN_RETRANSMISSIONS};
    DWORD returned = 0;
    WSAIoctl(probe, SIO_TCP_INITIAL_RTO, &oneSyn, sizeof oneSyn, nullptr, 0, &returned, nullptr,
             nullptr);
    u_long nonBlocking = 1;
    sockaddr_in peer = {};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(static_cast<u_short>(port));
    peer.sin_addr.s_addr = host;
    bool started = ioctlsocket(probe, FIONBIO, &nonBlocking) == 0;
    int connected = started ? connect(probe, reinterpret_cast<sockaddr*>(&peer), sizeof peer) : 0;
    if (connected != 0 && WSAGetLastError() == WSAEWOULDBLOCK) {
      // Writable once accepted; failed once refused. Neither in time: silent.
      fd_set accepted;
      fd_set failed;
      FD_ZERO(&accepted);
      FD_SET(probe, &accepted);
      failed = accepted;
      timeval limit = {limitMs / 1000, (limitMs % 1000) * 1000};
      if (select(0, nullptr, &accepted, &failed, &limit) > 0) {
        int error = 0;
        int length = sizeof error;
        if (!FD_ISSET(probe, &accepted)) {
          getsockopt(probe, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &length);
        }
        answer = FD_ISSET(probe, &accepted) ? PortAnswer::Accepted : AnswerOfError(error);
      }
    } else {
      // Failed at once (the library meets the same and reports it), or
      // connected at once; a socket that cannot be made non-blocking is
      // left to the library's own connect.
      answer = connected == 0 ? PortAnswer::Accepted : AnswerOfError(WSAGetLastError());
    }
    closesocket(probe);
  }
  WSACleanup();
  return answer;
}

int ProbePlcPort(const std::string& address, int port, int limitMs) {
  // An address the library cannot read is its to report.
  return TestTcpPort(address, port, limitMs) == PortAnswer::Silent ? WSAEHOSTUNREACH : 0;
}

bool ResolveIpv4(const std::string& name, std::string& address) {
  WSADATA winsock;
  if (WSAStartup(MAKEWORD(2, 2), &winsock) != 0) return false;
  addrinfo wanted = {};
  wanted.ai_family = AF_INET;
  wanted.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  bool resolved = getaddrinfo(name.c_str(), nullptr, &wanted, &found) == 0 && found != nullptr;
  if (resolved) {
    const sockaddr_in* first = reinterpret_cast<const sockaddr_in*>(found->ai_addr);
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(&first->sin_addr);
    address = std::to_string(bytes[0]) + "." + std::to_string(bytes[1]) + "." +
              std::to_string(bytes[2]) + "." + std::to_string(bytes[3]);
    freeaddrinfo(found);
  }
  WSACleanup();
  return resolved;
}

long long MonotonicMilliseconds() { return static_cast<long long>(GetTickCount64()); }

std::tm LocalDateAndTime() {
  SYSTEMTIME now;
  GetLocalTime(&now);
  std::tm local = {};
  local.tm_year = now.wYear - 1900;
  local.tm_mon = now.wMonth - 1;
  local.tm_mday = now.wDay;
  local.tm_hour = now.wHour;
  local.tm_min = now.wMinute;
  local.tm_sec = now.wSecond;
  return local;
}

void PauseMilliseconds(int milliseconds) {
  Sleep(milliseconds > 0 ? static_cast<DWORD>(milliseconds) : 0);
}

void ProcessPendingMessages() {
  MSG message;
  while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
}

intptr_t CreateExclusiveFile(const std::string& path) {
  // Sharing for reading only: a second run asking for the file while this
  // one writes it is refused. The open does not follow a reparse point
  // (a symbolic link or junction), so the trace cannot be aimed at another
  // file. The file is truncated only once it has shown itself a plain disk
  // file, so neither a link nor a device is ever emptied.
  // A file that is not there is made only where nothing stands, not even a
  // dangling link: Wine would otherwise create the link's target.
  const DWORD flags = FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT;
  HANDLE handle = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              flags, nullptr);
  if (handle == INVALID_HANDLE_VALUE && GetLastError() == ERROR_FILE_NOT_FOUND) {
    handle = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW, flags,
                         nullptr);
  }
  if (handle == INVALID_HANDLE_VALUE) return -1;
  // A pipe, the console or NUL open at once but are no file to keep a trace in.
  BY_HANDLE_FILE_INFORMATION info;
  bool regular =
      GetFileType(handle) == FILE_TYPE_DISK && GetFileInformationByHandle(handle, &info) &&
      (info.dwFileAttributes &
       (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) == 0 &&
      OpenedWhereNamed(handle, path);
  LARGE_INTEGER start = {};
  if (!regular || !SetFilePointerEx(handle, start, nullptr, FILE_BEGIN) || !SetEndOfFile(handle)) {
    CloseHandle(handle);
    return -1;
  }
  return AsFile(handle);
}

void WriteFileBytes(intptr_t file, const std::string& bytes) {
  WriteAll(AsHandle(file), bytes, "cannot write the trace file");
}

void CloseFile(intptr_t file) {
  if (!CloseHandle(AsHandle(file))) throw IoFailure("cannot close the trace file", GetLastError());
}

unsigned long AnsiCharacter(unsigned char byte) {
  char in = static_cast<char>(byte);
  wchar_t out[2] = {0, 0};
  int length = MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, &in, 1, out, 2);
  // A lead byte of a double-byte code page stands for nothing on its own.
  if (length != 1) return 0xFFFD;
  unsigned long code = static_cast<unsigned long>(out[0]);
  // Windows hands the bytes a code page leaves undefined through as C1
  // controls; they are no character of the text either.
  return code >= 0x80 && code < 0xA0 ? 0xFFFD : code;
}

bool AnsiTextOfUtf8(const std::string& utf8, std::string& ansi) {
  UINT codePage = GetACP();
  // A system set to UTF-8 takes the text as it is.
  if (codePage == CP_UTF8) {
    ansi = utf8;
    return true;
  }
  if (utf8.empty()) {
    ansi.clear();
    return true;
  }
  int size = static_cast<int>(utf8.size());
  int units = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), size, nullptr, 0);
  if (units <= 0) return false;
  std::wstring wide(static_cast<size_t>(units), L'\0');
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), size, &wide[0], units);
  // No best fit: a name with "L" for "Ł" would be another folder.
  BOOL replaced = FALSE;
  int length = WideCharToMultiByte(codePage, WC_NO_BEST_FIT_CHARS, wide.data(), units, nullptr, 0,
                                   nullptr, &replaced);
  if (length <= 0 || replaced) return false;
  std::string converted(static_cast<size_t>(length), '\0');
  WideCharToMultiByte(codePage, WC_NO_BEST_FIT_CHARS, wide.data(), units, &converted[0], length,
                      nullptr, &replaced);
  if (replaced) return false;
  ansi = converted;
  return true;
}

bool StandardOutputIsTerminal() {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) != 0;
}

void WriteStandardOutput(const std::string& bytes) {
  // WriteFile hands the bytes on unchanged; the C streams' text mode would
  // make every CR LF a CR CR LF.
  WriteAll(GetStdHandle(STD_OUTPUT_HANDLE), bytes, "cannot write standard output");
}

bool StandardOutputTakesCharacters() { return StandardOutputIsTerminal(); }

void WriteConsoleCharacters(const std::string& utf8) {
  if (utf8.empty()) return;
  int units =
      MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(units), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), &wide[0], units);
  HANDLE console = GetStdHandle(STD_OUTPUT_HANDLE);
  for (size_t done = 0; done < wide.size();) {
    DWORD piece = static_cast<DWORD>(std::min<size_t>(wide.size() - done, MaxTransfer / 2));
    DWORD written = 0;
    if (!WriteConsoleW(console, wide.data() + done, piece, &written, nullptr) || written == 0) {
      throw IoFailure("cannot write standard output", GetLastError());
    }
    done += written;
  }
}

void WriteStandardError(const std::string& text) {
  HANDLE handle = GetStdHandle(STD_ERROR_HANDLE);
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  WriteFile(handle, text.data(), static_cast<DWORD>(std::min<size_t>(text.size(), MaxTransfer)),
            &written, nullptr);
}
