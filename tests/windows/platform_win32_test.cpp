// The Win32 side of the platform, run as a Windows program (under Wine on
// the build machine): what the POSIX tests cannot see, such as sharing
// modes, devices and the whole command line as Windows hands it over.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace {

const char* const PrintParametersMode = "--print-parameters";

std::string OwnPath() {
  char path[MAX_PATH];
  DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
  return std::string(path, length);
}

void WriteWhole(const std::string& path, const std::string& content) {
  HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE) << path;
  DWORD written = 0;
  WriteFile(file, content.data(), static_cast<DWORD>(content.size()), &written, nullptr);
  CloseHandle(file);
  ASSERT_EQ(written, content.size());
}

// Through the platform's own reading, in small chunks so that a chunk
// boundary falls inside the content.
std::string ReadWhole(const std::string& path) {
  intptr_t file = OpenFileForReading(path);
  std::string content;
  char chunk[3];
  for (size_t got; (got = ReadFileChunk(file, chunk, sizeof chunk, path)) > 0;) {
    content.append(chunk, got);
  }
  ReleaseFile(file);
  return content;
}

class ScratchDir : public ::testing::Test {
 protected:
  void SetUp() override {
    char temp[MAX_PATH];
    ASSERT_GT(GetTempPathA(MAX_PATH, temp), 0u);
    static int counter = 0;
    Path = std::string(temp) + "vantrel-" + std::to_string(GetCurrentProcessId()) + "-" +
           std::to_string(++counter);
    ASSERT_TRUE(CreateDirectoryA(Path.c_str(), nullptr)) << Path;
  }
  void TearDown() override { RemoveTree(Path); }

  std::string In(const std::string& name) const { return Path + "\\" + name; }

  std::string Path;

 private:
  static void RemoveTree(const std::string& dir) {
    WIN32_FIND_DATAA entry;
    HANDLE search = FindFirstFileA((dir + "\\*").c_str(), &entry);
    if (search != INVALID_HANDLE_VALUE) {
      do {
        std::string name = entry.cFileName;
        if (name == "." || name == "..") continue;
        std::string path = dir + "\\" + name;
        bool isLink = (entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
        if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 && !isLink) {
          RemoveTree(path);
        } else if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
          RemoveDirectoryA(path.c_str());
        } else {
          DeleteFileA(path.c_str());
        }
      } while (FindNextFileA(search, &entry));
      FindClose(search);
    }
    RemoveDirectoryA(dir.c_str());
  }
};

using TraceFileTest = ScratchDir;

TEST_F(TraceFileTest, TruncatesThenKeepsOtherWritersOutButLetsReadersIn) {
  const std::string path = In("Profiler.Trc");
  WriteWhole(path, "the previous run's trace, longer than the new one\r\n");

  intptr_t first = CreateExclusiveFile(path);
  ASSERT_GE(first, 0);
  EXPECT_EQ(ReadWhole(path), "");
  WriteFileBytes(first, "06:00:00 VRK one\r\n");

  // A second run neither gets the file nor empties it.
  EXPECT_EQ(CreateExclusiveFile(path), -1);
  EXPECT_EQ(ReadWhole(path), "06:00:00 VRK one\r\n");

  CloseFile(first);
  intptr_t next = CreateExclusiveFile(path);
  ASSERT_GE(next, 0);
  CloseFile(next);
  EXPECT_EQ(ReadWhole(path), "");
}

TEST_F(TraceFileTest, RefusesWhatIsNoPlainDiskFileWithoutWaiting) {
  // A pipe whose server waits for a client: opening it would succeed.
  const std::string pipe = "\\\\.\\pipe\\vantrel-trace-" + std::to_string(GetCurrentProcessId());
  HANDLE server = CreateNamedPipeA(pipe.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE | PIPE_WAIT, 1,
                                   4096, 4096, 0, nullptr);
  ASSERT_NE(server, INVALID_HANDLE_VALUE);
  const std::string refused[] = {"NUL", "CON", In("NUL"), pipe, pipe + "-without-server", Path};
  for (const std::string& path : refused) {
    intptr_t file = CreateExclusiveFile(path);
    EXPECT_EQ(file, -1) << path;
    if (file >= 0) CloseFile(file);
  }
  CloseHandle(server);
}

using FileReadingTest = ScratchDir;

TEST_F(FileReadingTest, ReadsWholeFilesAndNamesTheOneThatCannotBeOpened) {
  const std::string content = "IP-Addr....: 127.0.9.1\r\nDescription: \xe4 Press\r\n";
  WriteWhole(In("Line1.Prf"), content);
  EXPECT_TRUE(FileExists(In("Line1.Prf")));
  EXPECT_EQ(ReadWhole(In("Line1.Prf")), content);

  EXPECT_FALSE(FileExists(Path));
  EXPECT_FALSE(FileExists(In("Missing.Prf")));
  intptr_t missing = OpenFileForReading(In("Missing.Prf"));
  EXPECT_EQ(missing, -1);
  char buffer[16];
  try {
    ReadFileChunk(missing, buffer, sizeof buffer, In("Missing.Prf"));
    ADD_FAILURE() << "a file never opened was read";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find(In("Missing.Prf")), std::string::npos) << e.what();
  }
}

struct ChildRun {
  DWORD ExitCode = 0;
  std::string Stdout;
};

// This program again, started with the given text after its own quoted path
// as the whole command line; standard output through a pipe.
ChildRun RunSelfWith(const std::string& rest) {
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  HANDLE readEnd = nullptr;
  HANDLE writeEnd = nullptr;
  if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0)) throw std::runtime_error("no pipe");
  SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);

  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = writeEnd;
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  std::string line = "\"" + OwnPath() + "\" " + rest;
  std::vector<char> mutableLine(line.begin(), line.end());
  mutableLine.push_back('\0');
  PROCESS_INFORMATION child = {};
  BOOL started = CreateProcessA(nullptr, mutableLine.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                nullptr, &startup, &child);
  CloseHandle(writeEnd);
  if (!started) {
    CloseHandle(readEnd);
    throw std::runtime_error("cannot start " + line);
  }
  ChildRun run;
  char chunk[256];
  DWORD got = 0;
  while (ReadFile(readEnd, chunk, sizeof chunk, &got, nullptr) && got > 0)
    run.Stdout.append(chunk, got);
  CloseHandle(readEnd);
  WaitForSingleObject(child.hProcess, INFINITE);
  GetExitCodeProcess(child.hProcess, &run.ExitCode);
  CloseHandle(child.hProcess);
  CloseHandle(child.hThread);
  return run;
}

struct CommandLineCase {
  std::string rest;
  std::string expected;  // each parameter followed by CR LF
};

// The cases where the C runtime's argv would split differently.
TEST(CommandLineParametersTest, SplitsTheWholeLineAsPrtgWritesIt) {
  const CommandLineCase cases[] = {
      {"\"Plant 1.Prf\" Strt=10,No=8", "Plant 1.Prf\r\nStrt=10,No=8\r\n"},
      {"\"C:\\Dir\\\" next", "C:\\Dir\\\r\nnext\r\n"},
      {"a\\\"b c", "a\\b c\r\n"},
      {"\"a\"\"b\"", "ab\r\n"},
      {"x\ty\x01z", "x\r\ny\r\nz\r\n"},
  };
  for (const CommandLineCase& c : cases) {
    ChildRun run = RunSelfWith(std::string(PrintParametersMode) + " " + c.rest);
    EXPECT_EQ(run.ExitCode, 0u) << c.rest;
    EXPECT_EQ(run.Stdout, std::string(PrintParametersMode) + "\r\n" + c.expected) << c.rest;
  }
}

// Text that is no UTF-8 was saved in the machine's own code page. Wine takes
// it from the locale (LC_ALL=pl_PL.UTF-8 gives 1250, ru_RU.UTF-8 1251);
// scripts/test-windows.sh runs this in each, naming the code page it expects
// in VANTREL_EXPECTED_ACP, so a locale that did not take fails instead of
// testing 1252 three times.
TEST(AnsiCharacter, ReadsTheSystemCodePage) {
  const UINT codePage = GetACP();
  const char* expected = getenv("VANTREL_EXPECTED_ACP");
  if (expected != nullptr && *expected != '\0') {
    ASSERT_EQ(std::to_string(codePage), expected);
  }
  const struct {
    UINT CodePage;
    unsigned char Byte;
    unsigned long Character;
  } cases[] = {
      {1252, 0xE8, 0x00E8}, {1252, 0x80, 0x20AC}, {1252, 0xB0, 0x00B0}, {1252, 0x81, 0xFFFD},
      {1250, 0xE8, 0x010D}, {1250, 0x9A, 0x0161}, {1250, 0xB0, 0x00B0}, {1250, 0x98, 0xFFFD},
      {1251, 0xCF, 0x041F}, {1251, 0xE5, 0x0435}, {1251, 0xB9, 0x2116}, {1251, 0x98, 0xFFFD},
  };
  int checked = 0;
  for (const auto& c : cases) {
    if (c.CodePage != codePage) continue;
    EXPECT_EQ(AnsiCharacter(c.Byte), c.Character) << "byte " << int{c.Byte};
    ++checked;
  }
  if (checked == 0) GTEST_SKIP() << "no cases for code page " << codePage;
}

// A path Notepad saved in UTF-8, named to the 8-bit API: each letter as the
// code page has it, and no look-alike for one it has not ("L" for "Ł" would
// name another folder).
TEST(AnsiTextOfUtf8, NamesTheLettersTheCodePageHas) {
  const UINT codePage = GetACP();
  const char* expected = getenv("VANTREL_EXPECTED_ACP");
  if (expected != nullptr && *expected != '\0') {
    ASSERT_EQ(std::to_string(codePage), expected);
  }
  const std::string umlaut =
      "C:\\\xC3\x9C"
      "berwachung";  // Ü
  const std::string stroke =
      "C:\\\xC5\x81\xC3\xB3"
      "d\xC5\xBA";                              // Łódź
  const std::string cyrillic = "C:\\\xD0\xA9";  // Щ
  const std::string cjk = "C:\\\xE7\x9B\xA3";
  const struct {
    UINT CodePage;
    std::string Utf8;
    bool Converts;
    std::string Ansi;
  } cases[] = {
      {1252, umlaut, true,
       "C:\\\xDC"
       "berwachung"},
      {1252, "C:\\\xE2\x82\xAC", true, "C:\\\x80"},  // €
      {1252, stroke, false, ""},
      {1252, cyrillic, false, ""},
      {1252, cjk, false, ""},
      {1250, umlaut, true,
       "C:\\\xDC"
       "berwachung"},
      {1250, stroke, true,
       "C:\\\xA3\xF3"
       "d\x9F"},
      {1250, cyrillic, false, ""},
      {1251, cyrillic, true, "C:\\\xD9"},
      {1251, umlaut, false, ""},
      {1251, cjk, false, ""},
  };
  int checked = 0;
  for (const auto& c : cases) {
    if (c.CodePage != codePage) continue;
    std::string ansi = "untouched";
    EXPECT_EQ(AnsiTextOfUtf8(c.Utf8, ansi), c.Converts) << c.Utf8;
    EXPECT_EQ(ansi, c.Converts ? c.Ansi : "untouched") << c.Utf8;
    ++checked;
  }
  if (checked == 0) GTEST_SKIP() << "no cases for code page " << codePage;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::string(argv[1]) == PrintParametersMode) {
    PreparePlatform();
    for (const std::string& parameter : CommandLineParameters(argc, argv)) {
      WriteStandardOutput(parameter + "\r\n");
    }
    return 0;
  }
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
