// What only a Windows host does to the sensor, run against the Windows build
// under Wine: whole command lines as PRTG hands them over, the search for the
// sensor directory through C:\Prtg_Path.Txt, a trace held by another Windows
// process and an unhandled failure. Skipped unless VANTREL_SENSOR starts the
// sensor through Wine.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/expected_output.h"
#include "support/plc_simulator.h"
#include "support/process.h"
#include "support/sensor.h"

namespace {

const char* const NotUnderWine = "VANTREL_SENSOR does not start the sensor through Wine";

// Vantrel.exe, the last word of the sensor command; the Windows test
// programs are built beside it.
std::string SensorExe() {
  const SensorCommandLine command = SensorCommand();
  return command.LeadingArgs.empty() ? command.Program : command.LeadingArgs.back();
}

std::string WindowsProgram(const std::string& name) {
  const std::string exe = SensorExe();
  return exe.substr(0, exe.find_last_of('/') + 1) + name;
}

std::string Profile(const std::string& address, const std::string& description) {
  return "IP-Addr....: " + address +
         "\r\nSPS-Rack...: 0\r\nSPS-Slot...: 2\r\nSPS-Type...: S7 - 300\r\n"
         "SPS-Profile: Press three\r\nDescription: " +
         description + "\r\n* Z10: Parts good;pcs\r\n* Z11: Rejects\r\n";
}

class UnderWine : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!SensorRunsUnderWine()) GTEST_SKIP() << NotUnderWine;
  }
};

// Whole command lines, handed to CreateProcessA unchanged by the launcher.
// What the sensor made of them shows in the profile path of Error 1006 (the
// first parameter whole) or in a run's summary (the window word).
struct CommandLineCase {
  const char* Name;
  std::string Rest;    // the command line after the sensor's quoted path
  std::string Stdout;  // "{dir}\" stands for the sensor directory and its separator
  int ExitStatus;
};

const CommandLineCase CommandLines[] = {
    // A backslash is an ordinary character, before a quote too.
    {"BackslashBeforeClosingQuote", "\"C:\\Dir\\\" next",
     Lines({"Error 1006: Profile {dir}\\C:\\Dir\\ missing..."}), 0},
    {"QuoteAfterBackslashRunsToTheEnd", "a\\\"b c",
     Lines({"Error 1006: Profile {dir}\\a\\b c missing..."}), 0},
    {"DoubledQuotesAreDropped", "\"a\"\"b\"", Lines({"Error 1006: Profile {dir}\\ab missing..."}),
     0},
    // Joined with the others, "\x01" would spoil the profile name and the
    // line end the count: either way the run would fail.
    {"ControlCharactersSeparate", "Line1.Prf\x01Strt=10,No=1\r\nx",
     Lines({"ConText.Z10__Parts_good 1234, <Z10: Parts good (pcs)>",
            "# (SPS) Press 3: Counter-Values,Strt=10,No=1", ""}),
     0},
    // The summary's window word is the parameter line's second word, here
    // the second half of the name.
    {"QuotedProfileNameWithABlank", "\"Plant 1.Prf\" Strt=10,No=2",
     Lines({"ConText.Z10__Parts_good 1234, <Z10: Parts good (pcs)>",
            "ConText.Z11__Rejects 7, <Z11: Rejects (#)>", "# (SPS) Press 3: Counter-Values,1.Prf",
            ""}),
     0},
    // The launcher hands the exit status on, so the zeros above are the sensor's.
    {"FailureStatusIsHandedOn", "Line1.Prf Strt=abc", "", 1},
};

std::string Hex(const std::string& bytes) {
  std::string hex;
  char digits[3];
  for (unsigned char byte : bytes) {
    std::snprintf(digits, sizeof digits, "%02X", byte);
    hex += digits;
  }
  return hex;
}

class WindowsCommandLine : public ::testing::TestWithParam<size_t> {
 protected:
  void SetUp() override {
    if (!SensorRunsUnderWine()) GTEST_SKIP() << NotUnderWine;
  }
};

TEST_P(WindowsCommandLine, IsSplitAsAWindowsHostMeansIt) {
  const CommandLineCase& c = CommandLines[GetParam()];
  const std::string address = "127.0.0." + std::to_string(170 + GetParam());
  const std::string dir = MakeTempDir();
  WriteFile(dir + "/Vantrel.ini", "Output=ConText\r\n");
  WriteFile(dir + "/Line1.Prf", Profile(address, "Press 3"));
  WriteFile(dir + "/Plant 1.Prf", Profile(address, "Press 3"));

  ScopedSimulatedPlc plc(address, {"10=1234", "11=7"});
  const std::string line = "\"" + HostPath(SensorExe()) + "\" " + c.Rest;
  ProcessResult run =
      RunProcess(SensorCommand().Program, {WindowsProgram("launcher.exe"), Hex(line)}, dir);
  plc.Stop();

  EXPECT_EQ(run.Stdout, Replaced(c.Stdout, "{dir}\\", HostPath(dir + "/")));
  EXPECT_EQ(run.ExitStatus, c.ExitStatus) << run.Stderr;
  if (c.ExitStatus == 0) {
    EXPECT_EQ(run.Stderr, "");
  }
}

INSTANTIATE_TEST_SUITE_P(Table, WindowsCommandLine,
                         ::testing::Range<size_t>(0, std::size(CommandLines)),
                         [](const ::testing::TestParamInfo<size_t>& row) {
                           return std::string(CommandLines[row.param].Name);
                         });

// C:\Prtg_Path.Txt names the PRTG folder below which a sensor started
// outside its sensor directory finds it. The file's folder is drive D:,
// mapped into a temporary folder.
const char* const Candidate5 = "Program Files (x86)/PRTG Network Monitor/Custom Sensors/ExeXml";

// Wine keeps Unix file names in UTF-8, the folder of "D:\\Überwachung".
const char* const UmlautFolder =
    "\xC3\x9C"
    "berwachung/PRTG Network Monitor/Custom Sensors/EXEXML";
const char* const Candidate1 = "PRTG Network Monitor/Custom Sensors/ExeXml";

struct SensorFolder {
  bool BelowWorkingDir;  // else below drive D:
  std::string Folder;
  const char* Description;  // of its profile, which the run's summary shows
};

struct PrtgPathCase {
  const char* Name;
  std::optional<std::string> File;  // C:\Prtg_Path.Txt
  std::vector<SensorFolder> Folders;
  bool InSensorDirectory;  // the working directory is a sensor directory itself
  std::string Stdout;
};

// Notepad's "Unicode" (little-endian) or "Unicode big endian": the byte-order
// mark, then the text in UTF-16.
std::string NotepadUnicode(const std::u16string& text, bool bigEndian) {
  std::string bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
  for (char16_t unit : text) {
    const char high = static_cast<char>(unit >> 8);
    const char low = static_cast<char>(unit & 0xFF);
    bytes += bigEndian ? std::string{high, low} : std::string{low, high};
  }
  return bytes;
}

std::string FoundXml(const std::string& description) {
  return Lines(
      {"", "<Prtg>", "", "<Result><Channel>Z10: Parts good</Channel>", "<Unit>Custom</Unit>",
       "<CustomUnit>pcs</CustomUnit>", "<Value>1234</Value></Result>", "",
       "<Text>(SPS) " + description + ": Counter-Values,Strt=10,No=1</Text>", "", "</Prtg>", ""});
}

std::string FatalXml(const std::string& text) {
  return Lines({"<Prtg>", "", "<Error>1</Error>", "<Text>" + text + "</Text>", "", "</Prtg>"});
}

const std::string InvalidPath = FatalXml("Error 1003: Invalid Path within Prtg_Path.Txt found");

const PrtgPathCase PrtgPaths[] = {
    {"NoFile",
     std::nullopt,
     {{false, Candidate5, "On D"}},
     false,
     FatalXml("Error 1002: File \"C:\\Prtg_Path.Txt\" not found")},
    // Found there, the run writes Xml whatever that Vantrel.ini says.
    {"DriveRootFindsProgramFilesX86",
     "D:\\\r\n",
     {{false, Candidate5, "On D"}},
     false,
     FoundXml("On D")},
    {"BackslashIsAddedToADrive", "D:", {{false, Candidate5, "On D"}}, false, FoundXml("On D")},
    {"OnlyTheLastLineCounts",
     "D:\\\r\nPRTG\r\n",
     {{false, Candidate5, "On D"}},
     false,
     InvalidPath},
    {"EmptyLastLine", "D:\\\n\n", {{false, Candidate5, "On D"}}, false, InvalidPath},
    {"TrailingBlankFindsNothing",
     "D:\\ \r\n",
     {{false, Candidate5, "On D"}},
     false,
     FatalXml("Error 1004: Invalid Starting-Path -")},
    {"EmptyFileSearchesBelowTheWorkingDirectory",
     "",
     {{false, Candidate5, "On D"}, {true, "Custom Sensors/ExeXml", "Below here"}},
     false,
     FoundXml("Below here")},
    // Not in the order a directory listing would give.
    {"EarlierCandidateWins",
     "D:\\\r\n",
     {{false, Candidate5, "Program Files (x86)"},
      {false, "Programme/PRTG Network Monitor/Custom Sensors/ExeXml", "Programme"}},
     false,
     FoundXml("Programme")},
    // A file that would give Error 1003 if it were read.
    {"SensorDirectoryNeverReadsTheFile",
     "PRTG\r\n",
     {{false, Candidate5, "On D"}},
     true,
     Lines({"ConText.Z10__Parts_good 1234, <Z10: Parts good (pcs)>",
            "# (SPS) Working directory: Counter-Values,Strt=10,No=1", ""})},
    // As Notepad saves the file: with a byte-order mark, as "Unicode", and
    // in UTF-8 naming a folder whose name has a letter outside ASCII.
    {"Utf8ByteOrderMark",
     "\xEF\xBB\xBF"
     "D:\\\r\n",
     {{false, Candidate5, "On D"}},
     false,
     FoundXml("On D")},
    {"Utf16",
     NotepadUnicode(u"D:\\\r\n", false),
     {{false, Candidate5, "On D"}},
     false,
     FoundXml("On D")},
    {"Utf16BigEndianUmlaut",
     NotepadUnicode(u"D:\\\u00DCberwachung\r\n", true),
     {{false, UmlautFolder, "Umlaut"}},
     false,
     FoundXml("Umlaut")},
    {"Utf8Umlaut",
     "D:\\\xC3\x9C"
     "berwachung\r\n",
     {{false, UmlautFolder, "Umlaut"}},
     false,
     FoundXml("Umlaut")},
    {"AnsiUmlaut",
     "D:\\\xDC"
     "berwachung\r\n",
     {{false, UmlautFolder, "Umlaut"}},
     false,
     FoundXml("Umlaut")},
    // The program names folders in the ANSI code page (1252 in the test
    // prefix), which has no such letters: it cannot open that folder.
    {"Utf8LettersOutsideTheCodePage",
     "D:\\\xE7\x9B\xA3\xE8\xA6\x96\r\n",
     {{false, "\xE7\x9B\xA3\xE8\xA6\x96/" + std::string(Candidate1), "CJK"}},
     false,
     FatalXml("Error 1004: Invalid Starting-Path -")},
};

void MakeDirectories(const std::string& path) {
  for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
    const std::string part = path.substr(0, slash);
    if (mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) {
      throw std::runtime_error("cannot create " + part);
    }
    if (slash == std::string::npos) return;
  }
}

void MakeSensorDirectory(const std::string& dir, const std::string& address,
                         const std::string& description) {
  MakeDirectories(dir);
  WriteFile(dir + "/Vantrel.ini", "Output=ConText\r\n");
  WriteFile(dir + "/Line1.Prf", Profile(address, description));
}

// The prefix's C:\Prtg_Path.Txt and its drive D: mapped to a folder, for one
// row: removed again however the row ends.
class PrefixFiles {
 public:
  PrefixFiles(const std::optional<std::string>& prtgPath, const std::string& driveD)
      : prtgPath_(WinePrefix() + "/drive_c/Prtg_Path.Txt"),
        driveD_(WinePrefix() + "/dosdevices/d:") {
    Clear();
    try {
      if (prtgPath) WriteFile(prtgPath_, *prtgPath);
      if (symlink(driveD.c_str(), driveD_.c_str()) != 0) {
        throw std::runtime_error("cannot map drive D: at " + driveD_);
      }
    } catch (...) {
      Clear();
      throw;
    }
  }
  ~PrefixFiles() { Clear(); }
  PrefixFiles(const PrefixFiles&) = delete;
  PrefixFiles& operator=(const PrefixFiles&) = delete;

 private:
  void Clear() {
    unlink(prtgPath_.c_str());
    unlink(driveD_.c_str());
  }
  std::string prtgPath_;
  std::string driveD_;
};

// A copy of the sensor installed as an admin does: Vantrel.exe and the
// Snap7 library in a folder of their own, under the name given.
std::string CopyOfSensor(const std::string& dir, const std::string& name) {
  const std::string exe = dir + "/" + name;
  WriteFile(exe, ReadFile(SensorExe()));
  WriteFile(dir + "/snap7.dll", ReadFile(WindowsProgram("snap7.dll")));
  if (chmod(exe.c_str(), 0755) != 0) throw std::runtime_error("cannot make " + exe + " executable");
  return exe;
}

const char* const BesideTheProgram = "Beside the program";

const std::string FoundBesideTheProgram =
    Lines({"ConText.Z10__Parts_good 1234, <Z10: Parts good (pcs)>",
           std::string("# (SPS) ") + BesideTheProgram + ": Counter-Values,Strt=10,No=1", ""});

using WindowsPrtgPath = UnderWine;

// One test for the whole table: the rows share the prefix's C: and D:. Each
// row runs twice: the build's program, whose folder holds no Vantrel.ini, and
// a copy installed beside one, which serves only where there is no
// C:\Prtg_Path.Txt.
TEST_F(WindowsPrtgPath, FindsTheSensorDirectoryBelowTheLastLine) {
  const std::string address = "127.0.0.180";
  PrtgPathFileLock lock;
  ScopedSimulatedPlc plc(address, {"10=1234", "11=7"});
  const std::string installed = MakeTempDir();
  MakeSensorDirectory(installed, address, BesideTheProgram);
  const std::string copy = CopyOfSensor(installed, "Vantrel.exe");

  for (const PrtgPathCase& c : PrtgPaths) {
    SCOPED_TRACE(c.Name);
    const std::string drive = MakeTempDir();
    const std::string work = MakeTempDir();
    for (const SensorFolder& folder : c.Folders) {
      MakeSensorDirectory((folder.BelowWorkingDir ? work : drive) + "/" + folder.Folder, address,
                          folder.Description);
    }
    if (c.InSensorDirectory) MakeSensorDirectory(work, address, "Working directory");
    PrefixFiles prefix(c.File, drive);

    ProcessResult run = RunSensorProcess({"Line1.Prf", "Strt=10,No=1"}, work);
    EXPECT_EQ(run.Stdout, c.Stdout);
    EXPECT_EQ(run.ExitStatus, 0) << run.Stderr;
    EXPECT_EQ(run.Stderr, "");
    ExpectWellFormedIfXml(run.Stdout);

    run = RunProcess(SensorCommand().Program, {copy, "Line1.Prf", "Strt=10,No=1"}, work);
    EXPECT_EQ(run.Stdout, c.File ? c.Stdout : FoundBesideTheProgram) << "installed copy";
    EXPECT_EQ(run.ExitStatus, 0) << run.Stderr;
  }
}

// PRTG's probe starts its sensors in a working directory of its own, by the
// program's full path: the installation beside the program serves, in the
// form its Vantrel.ini sets.
using WindowsProgramFolder = UnderWine;

TEST_F(WindowsProgramFolder, ServesARunStartedFromSystem32) {
  const std::string address = "127.0.6.1";
  const std::string installed = MakeTempDir();
  MakeSensorDirectory(installed, address, BesideTheProgram);
  const std::string exe = CopyOfSensor(installed, "Vantrel.exe");
  const std::string system32 = WinePrefix() + "/drive_c/windows/system32";
  // Without C:\Prtg_Path.Txt, which other rows write.
  PrtgPathFileLock lock;
  ScopedSimulatedPlc plc(address, {"10=1234"});

  ProcessResult run =
      RunProcess(SensorCommand().Program, {HostPath(exe), "Line1.Prf", "Strt=10,No=1"}, system32);

  EXPECT_EQ(run.Stdout, FoundBesideTheProgram);
  EXPECT_EQ(run.ExitStatus, 0) << run.Stderr;
  EXPECT_EQ(run.Stderr, "");
}

// C:\Prtg_Path.Txt naming a folder without PRTG's EXE/XML folder below it:
// the check's hint points to that file, not to an Output line, and says
// what the folder beside the program holds.
TEST_F(WindowsPrtgPath, CheckHintFollowsTheSearch) {
  const std::string prtgHint =
      "Hint: C:\\Prtg_Path.Txt's last line must name PRTG's folder (e.g. C:\\Program Files "
      "(x86)\\PRTG Network Monitor) with Custom Sensors\\EXEXML\\Vantrel.ini below it";
  PrtgPathFileLock lock;
  for (bool iniBeside : {false, true}) {
    SCOPED_TRACE(iniBeside ? "Vantrel.ini beside the program" : "program alone");
    const std::string installed = MakeTempDir();
    if (iniBeside) MakeSensorDirectory(installed, "127.0.6.2", BesideTheProgram);
    const std::string exe = CopyOfSensor(installed, "Vantrel.exe");
    const std::string work = MakeTempDir();
    PrefixFiles prefix(std::string("D:\\\r\n"), MakeTempDir());

    ProcessResult check =
        RunProcess(SensorCommand().Program, {HostPath(exe), "--check", "Line1.Prf"}, work);

    const std::string beside = iniBeside ? "; the Vantrel.ini in " + HostPath(installed) +
                                               " serves only without C:\\Prtg_Path.Txt"
                                         : "; nor is there a Vantrel.ini beside the program in " +
                                               HostPath(installed) +
                                               " (it would serve without C:\\Prtg_Path.Txt)";
    EXPECT_NE(check.Stdout.find("Sensor directory: not found\r\n" + prtgHint + beside + "\r\n"),
              std::string::npos)
        << check.Stdout;
    EXPECT_EQ(check.Stdout.find("names no form"), std::string::npos) << check.Stdout;
    EXPECT_NE(check.Stdout.find("Error 1004: Invalid Starting-Path -"), std::string::npos);
    EXPECT_EQ(check.ExitStatus, 3);
  }
}

// Reads from the child's output until `expected` has come, or fails.
void AwaitOutput(int fd, const std::string& expected, double seconds) {
  std::string got;
  while (got.find(expected) == std::string::npos) {
    pollfd wait = {fd, POLLIN, 0};
    int ready = poll(&wait, 1, static_cast<int>(seconds * 1000));
    if (ready < 0 && errno == EINTR) continue;
    char buffer[256];
    ssize_t length = ready > 0 ? read(fd, buffer, sizeof buffer) : 0;
    if (length <= 0) throw std::runtime_error("waited in vain for \"" + expected + "\": " + got);
    got.append(buffer, static_cast<size_t>(length));
  }
}

// trace_holder.exe holding a file for writing, as a running sensor holds its
// trace: Wine's sharing modes are what a second run meets, which a Linux
// lock on the file would not show.
class HeldFile {
 public:
  HeldFile(const std::string& dir, const std::string& name) {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    try {
      pid_ = SpawnChild(SensorCommand().Program,
                        {WindowsProgram("trace_holder.exe"), name, "600000"}, dir, ends[1], -1);
    } catch (...) {
      close(ends[0]);
      close(ends[1]);
      throw;
    }
    close(ends[1]);
    try {
      AwaitOutput(ends[0], "held\r\n", 60);
    } catch (...) {
      close(ends[0]);
      Release();
      throw;
    }
    close(ends[0]);
  }
  ~HeldFile() { Release(); }
  HeldFile(const HeldFile&) = delete;
  HeldFile& operator=(const HeldFile&) = delete;

 private:
  void Release() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    WaitChild(pid_);
    pid_ = -1;
  }
  pid_t pid_ = -1;
};

using WindowsTrace = UnderWine;

TEST_F(WindowsTrace, IsWrittenThenLeftAloneWhileAnotherProcessHoldsIt) {
  const std::string address = "127.0.0.190";
  const std::string dir = MakeTempDir();
  WriteFile(dir + "/Vantrel.ini", "Output=ConText\r\n");
  WriteFile(dir + "/Profiler.Prf", Profile(address, "Press 3"));

  ProcessResult run;
  {
    ScopedSimulatedPlc plc(address, {"10=0x0123", "11=7"});
    run = RunSensorProcess({"Profiler.Prf", "Strt=10,No=2,Bcd,Trace"}, dir);
  }
  EXPECT_EQ(run.Stdout, Lines({"ConText.Z10__Parts_good 123, <Z10: Parts good (Bcd)>",
                               "ConText.Z11__Rejects 7, <Z11: Rejects (Bcd)>",
                               "# (SPS) Press 3: Counter-Values,Strt=10,No=2,Bcd,Trace", ""}));
  EXPECT_EQ(run.ExitStatus, 0) << run.Stderr;
  const std::string trace = ReadFile(dir + "/Profiler.Trc");
  std::vector<std::string> lines = {"VRK Vantrel Ver 3.2 / 18.01.22",
                                    "VRK Params: Press three Strt=10,No=2,Bcd,Trace",
                                    "VRK IP=" + address + ",SPS=S7-300",
                                    "SPS Starting Connection...",
                                    "SPS Connection-Type: PG",
                                    "SPS Unit Connection: OK",
                                    "SPS Connected: " + address + " Rack=0, Slot=2",
                                    "PDU Requested = 480",
                                    "PDU Negotiated = 480",
                                    "PDU Date/Time: <clock>",
                                    "SET Z Start=10, Items=2, Size=4",
                                    "SPS Z-Read: OK",
                                    "DMP 01 23 00 07  .. .. .. .. .. .. .. .. .. ..",
                                    "->123",
                                    "->007",
                                    "SPS Ending Connection..."};
  for (std::string& line : lines) line = "hh:mm:ss " + line;
  EXPECT_EQ(UntimedTrace(trace), Lines(lines));

  HeldFile held(dir, "Profiler.Trc");
  run = RunSensorProcess({"Profiler.Prf", "Strt=10,No=2"}, dir);
  EXPECT_EQ(run.Stdout, "* Trace-File failed...\r\n");
  EXPECT_EQ(run.ExitStatus, 0) << run.Stderr;
  EXPECT_EQ(ReadFile(dir + "/Profiler.Trc"), trace);
}

// A Unix link looks like a plain file to Windows programs under Wine; the
// trace must not write through it.
TEST_F(WindowsTrace, UnixLinkIsNotWrittenThrough) {
  const std::string dir = MakeTempDir();
  WriteFile(dir + "/Vantrel.ini", "");
  WriteFile(dir + "/Profiler.Prf", Profile("127.0.0.191", "Press 3"));
  const std::string trace = dir + "/Profiler.Trc";
  const std::string target = dir + "/precious.txt";
  const std::string nowhere = dir + "/nowhere.txt";
  WriteFile(target, "keep me\r\n");

  for (const std::string& pointsTo : {target, nowhere}) {
    SCOPED_TRACE(pointsTo);
    unlink(trace.c_str());
    ASSERT_EQ(symlink(pointsTo.c_str(), trace.c_str()), 0);
    ProcessResult run = RunSensorProcess({"Profiler.Prf"}, dir);
    EXPECT_EQ(run.Stdout, "* Trace-File failed...\r\n");
    EXPECT_EQ(run.ExitStatus, 0) << run.Stderr;
  }
  EXPECT_EQ(ReadFile(target), "keep me\r\n");
  struct stat info;
  EXPECT_NE(stat(nowhere.c_str(), &info), 0);
}

using WindowsFailure = UnderWine;

TEST_F(WindowsFailure, EndsWithStatusOneAndOneLineOnStandardError) {
  const std::string dir = MakeTempDir();
  WriteFile(dir + "/Vantrel.ini", "");
  WriteFile(dir + "/Line1.Prf", Profile("127.0.0.192", "Press 3"));
  ProcessResult run = RunSensorProcess({"Line1.Prf", "Strt=abc"}, dir);
  EXPECT_EQ(run.ExitStatus, 1);
  EXPECT_EQ(run.Stdout, "");
  EXPECT_NE(run.Stderr.find("\"abc\" is not a whole number"), std::string::npos) << run.Stderr;
  // One line: its only line end is the last character.
  EXPECT_EQ(run.Stderr.find('\n'), run.Stderr.size() - 1) << run.Stderr;
}

// A profile saved as ANSI on a Polish, a Russian and a German Windows: the
// bytes that are no UTF-8 are read in the machine's code page, which Wine
// takes from the locale.
struct CodePageCase {
  const char* Name;
  const char* Locale;
  std::string Counter;  // the counter's name in the profile, in that code page
  std::string Channel;  // as the Xml form writes it
};

const CodePageCase CodePages[] = {
    {"Polish", "pl_PL.UTF-8",
     "Po\xE8"
     "et",
     "Po&#269;et"},
    {"Russian", "ru_RU.UTF-8", "\xD1\xF7\xE5\xF2", "&#1057;&#1095;&#1077;&#1090;"},
    {"German", "de_DE.UTF-8",
     "Z\xE4hler \xB0"
     "C",
     "Z&#228;hler &#176;C"},
    // Well-formed UTF-8 is UTF-8 whatever the code page.
    {"Utf8OnPolish", "pl_PL.UTF-8",
     "Po\xC4\x8D"
     "et",
     "Po&#269;et"},
};

class WindowsCodePage : public ::testing::TestWithParam<size_t> {
 protected:
  void SetUp() override {
    if (!SensorRunsUnderWine()) GTEST_SKIP() << NotUnderWine;
  }
};

TEST_P(WindowsCodePage, AnsiProfileIsReadInTheMachinesCodePage) {
  const CodePageCase& c = CodePages[GetParam()];
  const std::string address = "127.0.0." + std::to_string(193 + GetParam());
  const std::string dir = MakeTempDir();
  WriteFile(dir + "/Vantrel.ini", "");
  WriteFile(dir + "/Line1.Prf", "IP-Addr....: " + address +
                                    "\r\nSPS-Rack...: 0\r\nSPS-Slot...: 2\r\nDescription: D\r\n"
                                    "* Z10: " +
                                    c.Counter + "\r\n");

  ScopedSimulatedPlc plc(address, {"10=1234"});
  const SensorCommandLine sensor = SensorCommand();
  std::vector<std::string> args = {std::string("LC_ALL=") + c.Locale, sensor.Program};
  args.insert(args.end(), sensor.LeadingArgs.begin(), sensor.LeadingArgs.end());
  args.insert(args.end(), {"Line1.Prf", "Strt=10,No=1"});
  ProcessResult run = RunProcess("env", args, dir);
  plc.Stop();

  EXPECT_EQ(run.Stdout,
            Lines({"", "<Prtg>", "", "<Result><Channel>Z10: " + c.Channel + "</Channel>",
                   "<Value>1234</Value></Result>", "",
                   "<Text>(SPS) D: Counter-Values,Strt=10,No=1</Text>", "", "</Prtg>", ""}));
  EXPECT_EQ(run.ExitStatus, 0) << run.Stderr;
}

INSTANTIATE_TEST_SUITE_P(Table, WindowsCodePage, ::testing::Range<size_t>(0, std::size(CodePages)),
                         [](const ::testing::TestParamInfo<size_t>& row) {
                           return std::string(CodePages[row.param].Name);
                         });

// NSClient++ runs Nagios plugins on Windows, known by a copy named
// check_....exe: that name alone makes the run a plugin, whatever
// Vantrel.ini says.
using WindowsCheckName = UnderWine;

TEST_F(WindowsCheckName, CopyNamedCheckIsAPlugin) {
  const std::string exe = CopyOfSensor(MakeTempDir(), "check_s7_counters.exe");
  const std::string dir = MakeTempDir();
  WriteFile(dir + "/Vantrel.ini", "Output=Xml\r\n");
  WriteFile(dir + "/Line1.Prf", Profile("127.0.0.197", "Press 3 | hall B"));

  ScopedSimulatedPlc plc("127.0.0.197", {"10=1234", "11=7"});
  ProcessResult run = RunProcess(SensorCommand().Program, {exe, "Line1.Prf", "Strt=10,No=2"}, dir);
  EXPECT_EQ(run.Stdout,
            "S7 COUNTERS OK - (SPS) Press 3 / hall B: Counter-Values,Strt=10,No=2 | 'Z10 Parts "
            "good'=1234;;;; 'Z11 Rejects'=7;;;;\nZ10: Parts good = 1234 pcs\nZ11: Rejects = 7\n");
  EXPECT_EQ(run.ExitStatus, 0) << run.Stderr;

  run = RunProcess(SensorCommand().Program, {exe, "Line2.Prf"}, dir);
  EXPECT_EQ(run.Stdout, "S7 COUNTERS UNKNOWN - Error 1006: Profile " + HostPath(dir) +
                            "\\Line2.Prf missing...\n");
  EXPECT_EQ(run.ExitStatus, 3) << run.Stderr;
}

}  // namespace
