#include "run/starting_path.h"

#include "report/captured_output.h"

#include <gtest/gtest.h>
#include <iconv.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The folders below the PRTG base folder, in the order they are tried.
const char* const Candidates[] = {
    "PRTG Network Monitor/Custom Sensors/ExeXml",
    "Custom Sensors/ExeXml",
    "Programme/PRTG Network Monitor/Custom Sensors/ExeXml",
    "Program Files/PRTG Network Monitor/Custom Sensors/ExeXml",
    "Program Files (x86)/PRTG Network Monitor/Custom Sensors/ExeXml",
    "Programme (x86)/PRTG Network Monitor/Custom Sensors/ExeXml",
};

// A fresh directory tree under /tmp; its base folder "D:" gives the path the
// ":" a PRTG path line needs.
class SensorDirectoryTest : public testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/vantrel-unit-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    base_ = root_ + "/D:";
    fs::create_directories(base_);
    pathFile_ = root_ + "/Prtg_Path.Txt";
  }

  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

  static void WriteFile(const std::string& path, const std::string& content) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << content;
    ASSERT_TRUE(file.good()) << path;
  }

  // A folder that holds the installation file.
  static void MakeSensorDirectory(const std::string& directory, const std::string& ini = "") {
    fs::create_directories(directory);
    WriteFile(directory + "/Vantrel.ini", ini);
  }

  static std::string Candidate(const std::string& base, int number) {
    return base + "/" + Candidates[number - 1];
  }

  int Search(const std::string& workingDir, std::string& found) {
    return SearchPrtgSensorDirectory(workingDir, pathFile_, '/', found);
  }

  std::string root_;
  std::string base_;
  std::string pathFile_;
};

TEST_F(SensorDirectoryTest, EachCandidateIsFoundOnItsOwn) {
  for (int number = 1; number <= 6; ++number) {
    const std::string base = base_ + "/" + std::to_string(number);
    MakeSensorDirectory(Candidate(base, number));
    WriteFile(pathFile_, base + "\r\n");
    std::string found;
    EXPECT_EQ(Search(root_, found), 0) << "candidate " << number;
    EXPECT_EQ(found, Candidate(base, number));
  }
}

TEST_F(SensorDirectoryTest, MissingPathFileIs1002) {
  MakeSensorDirectory(Candidate(base_, 1));
  std::string found = "untouched";
  EXPECT_EQ(Search(root_, found), 1002);
  // Where the platform has no such file the search ends the same way.
  EXPECT_EQ(SearchPrtgSensorDirectory(root_, "", '/', found), 1002);
  // A folder of that name is no file.
  fs::create_directories(pathFile_);
  EXPECT_EQ(Search(root_, found), 1002);
  EXPECT_EQ(found, "untouched");
}

struct PathFileCase {
  const char* what;
  std::string content;  // "{base}" stands for the base folder
  int expected;
};

TEST_F(SensorDirectoryTest, LastLineOfThePathFileIsTheBase) {
  MakeSensorDirectory(Candidate(base_, 1));
  const PathFileCase cases[] = {
      {"one line", "{base}", 0},
      {"LF", "{base}\n", 0},
      {"CR LF", "{base}\r\n", 0},
      {"last line wins", "/elsewhere:/x\n{base}\n", 0},
      {"good line, then one without a colon", "{base}\n/tmp/nothing\n", 1003},
      {"no colon", "/tmp/nothing\n", 1003},
      {"ends with an empty line", "{base}\n\n", 1003},
      {"ends with an empty CR LF line", "{base}\r\n\r\n", 1003},
      // The blank is kept, so the candidates are looked for below "D: /".
      {"trailing blank", "{base} \n", 1004},
      {"no candidate", "{base}/nowhere\n", 1004},
  };
  for (const PathFileCase& c : cases) {
    std::string content = c.content;
    const size_t mark = content.find("{base}");
    if (mark != std::string::npos) content.replace(mark, 6, base_);
    WriteFile(pathFile_, content);
    std::string found;
    EXPECT_EQ(Search(root_, found), c.expected) << c.what;
    if (c.expected == 0) {
      EXPECT_EQ(found, Candidate(base_, 1)) << c.what;
    }
  }
}

// Notepad's "Unicode" and "Unicode big endian": the text in UTF-16 after its
// byte-order mark.
std::string NotepadUnicode(const std::string& utf8, bool bigEndian) {
  iconv_t converter = iconv_open(bigEndian ? "UTF-16BE" : "UTF-16LE", "UTF-8");
  EXPECT_NE(converter, reinterpret_cast<iconv_t>(-1));
  std::string in = utf8;
  std::string out(4 * in.size() + 2, '\0');
  char* from = &in[0];
  size_t left = in.size();
  char* to = &out[2];
  size_t room = out.size() - 2;
  EXPECT_NE(iconv(converter, &from, &left, &to, &room), static_cast<size_t>(-1)) << utf8;
  iconv_close(converter);
  out.resize(out.size() - room);
  out[0] = bigEndian ? '\xFE' : '\xFF';
  out[1] = bigEndian ? '\xFF' : '\xFE';
  return out;
}

// On Linux a name is its bytes: a base named in UTF-8 is used as it is.
const char* const Umlaut =
    "/\xC3\x9C"
    "berwachung";

TEST_F(SensorDirectoryTest, PathFileAsNotepadSavesIt) {
  MakeSensorDirectory(Candidate(base_, 1));
  MakeSensorDirectory(Candidate(base_ + Umlaut, 1));
  // The same name saved as ANSI is no UTF-8 and stays as it is too.
  const std::string ansi = base_ + "/\xDC" + "berwachung";
  MakeSensorDirectory(Candidate(ansi, 1));
  const struct {
    const char* what;
    std::string content;
    int expected;
    std::string found;
  } cases[] = {
      {"UTF-8 with its mark", "\xEF\xBB\xBF" + base_ + "\r\n", 0, base_},
      {"UTF-8 mark before the line that is not the last", "\xEF\xBB\xBF/x\r\n" + base_, 0, base_},
      {"UTF-8 mark only", "\xEF\xBB\xBF", 1003, ""},
      {"UTF-8 letters", base_ + Umlaut + "\r\n", 0, base_ + Umlaut},
      {"UTF-16", NotepadUnicode(base_ + "\r\n", false), 0, base_},
      {"UTF-16 without a line end", NotepadUnicode(base_, false), 0, base_},
      {"UTF-16, last line wins", NotepadUnicode("/x\r\n" + base_ + "\r\n", false), 0, base_},
      {"UTF-16, empty last line", NotepadUnicode(base_ + "\r\n\r\n", false), 1003, ""},
      {"UTF-16 letters", NotepadUnicode(base_ + Umlaut + "\r\n", false), 0, base_ + Umlaut},
      {"UTF-16 big-endian", NotepadUnicode(base_ + Umlaut + "\r\n", true), 0, base_ + Umlaut},
      {"UTF-16 mark only", "\xFF\xFE", 1003, ""},
      {"UTF-16 of an odd length", NotepadUnicode(base_ + Umlaut, false).substr(0, 3), 1003, ""},
      {"ANSI letters", ansi + "\r\n", 0, ansi},
  };
  for (const auto& c : cases) {
    WriteFile(pathFile_, c.content);
    std::string found;
    EXPECT_EQ(Search(root_, found), c.expected) << c.what;
    if (c.expected == 0) {
      EXPECT_EQ(found, Candidate(c.found, 1)) << c.what;
    }
  }
}

// A character split between two reads of the file is read whole.
TEST_F(SensorDirectoryTest, Utf16CharacterAcrossTheReadsOfALongFile) {
  const std::string clef = "/\xF0\x9D\x84\x9E";  // two UTF-16 units
  const std::string base = base_ + clef;
  MakeSensorDirectory(Candidate(base, 1));
  // The mark, the first line and the base up to the clef fill the file's
  // first 64 KiB but for the clef's first unit.
  const size_t unitsBeforeClef = 65534 / 2 - 1;
  const std::string first(unitsBeforeClef - 2 - (base_.size() + 1), 'x');
  const std::string content = NotepadUnicode(first + "\r\n" + base + "\r\n", false);
  ASSERT_EQ(content.compare(65534, 2, "\x34\xD8"), 0);
  WriteFile(pathFile_, content);
  std::string found;
  EXPECT_EQ(Search(root_, found), 0);
  EXPECT_EQ(found, Candidate(base, 1));
}

TEST_F(SensorDirectoryTest, TrailingBlankStaysInTheBase) {
  const std::string blankBase = base_ + " ";
  MakeSensorDirectory(Candidate(blankBase, 1));
  WriteFile(pathFile_, blankBase + "\n");
  std::string found;
  EXPECT_EQ(Search(root_, found), 0);
  EXPECT_EQ(found, base_ + " /" + Candidates[0]);
}

TEST_F(SensorDirectoryTest, SeparatorIsAddedOnlyWhenMissing) {
  MakeSensorDirectory(Candidate(base_, 2));
  for (const std::string& line : {base_, base_ + "/"}) {
    WriteFile(pathFile_, line);
    std::string found;
    EXPECT_EQ(Search(root_, found), 0) << line;
    EXPECT_EQ(found, base_ + "/Custom Sensors/ExeXml") << line;
  }
}

TEST_F(SensorDirectoryTest, EmptyPathFileSearchesBelowTheWorkingDirectory) {
  MakeSensorDirectory(Candidate(base_, 4));
  WriteFile(pathFile_, "");
  std::string found;
  EXPECT_EQ(Search(base_, found), 0);
  EXPECT_EQ(found, Candidate(base_, 4));
  // A working directory without a colon is no base either.
  EXPECT_EQ(Search(root_, found), 1003);
}

TEST_F(SensorDirectoryTest, EarlierCandidateWins) {
  const std::vector<std::vector<int>> qualifying = {{1, 2}, {2, 4}, {3, 6}, {5, 6}};
  for (size_t i = 0; i < qualifying.size(); ++i) {
    const std::string base = base_ + "/" + std::to_string(i);
    for (int number : qualifying[i]) MakeSensorDirectory(Candidate(base, number));
    WriteFile(pathFile_, base);
    std::string found;
    EXPECT_EQ(Search(root_, found), 0);
    EXPECT_EQ(found, Candidate(base, qualifying[i][0]));
  }
}

TEST_F(SensorDirectoryTest, FoldersWithoutTheInstallationFileAreSkipped) {
  // PRTG installed in "Program Files (x86)" of drive D:, the other folders
  // present but not set up for this sensor.
  for (int number = 1; number <= 4; ++number) fs::create_directories(Candidate(base_, number));
  MakeSensorDirectory(Candidate(base_, 5));
  WriteFile(pathFile_, base_ + "\r\n");
  std::string found;
  EXPECT_EQ(Search(root_, found), 0);
  EXPECT_EQ(found, base_ + "/Program Files (x86)/PRTG Network Monitor/Custom Sensors/ExeXml");
}

TEST_F(SensorDirectoryTest, BaseThatIsThePrtgFolderItself) {
  const std::string prtg = base_ + "/Program Files (x86)/PRTG Network Monitor";
  MakeSensorDirectory(prtg + "/Custom Sensors/ExeXml");
  WriteFile(pathFile_, prtg + "\r\n");
  std::string found;
  EXPECT_EQ(Search(root_, found), 0);
  EXPECT_EQ(found, prtg + "/Custom Sensors/ExeXml");
}

TEST_F(SensorDirectoryTest, InstallationFileMarksTheSensorDirectory) {
  const std::string sensor = root_ + "/sensor";
  MakeSensorDirectory(sensor);
  EXPECT_TRUE(IsSensorDirectory(sensor, '/'));
  EXPECT_FALSE(IsSensorDirectory(root_, '/'));
  EXPECT_FALSE(IsSensorDirectory(root_ + "/missing", '/'));
  // A folder of that name is not an installation.
  fs::create_directories(root_ + "/folder/Vantrel.ini");
  EXPECT_FALSE(IsSensorDirectory(root_ + "/folder", '/'));
}

struct FlavourCase {
  std::string ini;
  bool valid;
  OutputFlavour expected;
};

TEST_F(SensorDirectoryTest, InstallationFileSetsTheFlavour) {
  const FlavourCase cases[] = {
      {"", true, OutputFlavour::Xml},
      {"Output=Xml\r\n", true, OutputFlavour::Xml},
      {"Output=Statistic\r\n", true, OutputFlavour::Statistic},
      {"Output=ConText\r\n", true, OutputFlavour::ConText},
      {"Output=xml", true, OutputFlavour::Xml},
      {"Output=STATISTIC", true, OutputFlavour::Statistic},
      {"Output=context\n", true, OutputFlavour::ConText},
      {"Output=Plugin\n", true, OutputFlavour::Plugin},
      {"Output = Statistic \r\n", true, OutputFlavour::Statistic},
      {"Output=\tConText\t\n", true, OutputFlavour::ConText},
      {"[Vantrel]\r\nName=Line 1\r\nOutput=Statistic\r\nHost=prtg\r\n", true,
       OutputFlavour::Statistic},
      {"Name=Line 1\r\n", true, OutputFlavour::Xml},
      {"OutputForm=ConText\n", true, OutputFlavour::Xml},
      {"\xEF\xBB\xBFOutput=ConText\r\n", true, OutputFlavour::ConText},
      // Notepad's "Unicode" and "Unicode big endian", with their marks.
      {NotepadUnicode("Output=Plugin\r\n", false), true, OutputFlavour::Plugin},
      {NotepadUnicode("Name=x\r\nOutput=ConText", true), true, OutputFlavour::ConText},
      {NotepadUnicode("Output=Json\r\n", false), false, OutputFlavour::Xml},
      {"Output=Json\r\n", false, OutputFlavour::Xml},
      {"Output=XmlX\r\n", false, OutputFlavour::Xml},
      {"Output=\r\n", false, OutputFlavour::Xml},
      // The last Output line decides, whatever came before it.
      {"Output=Json\r\nOutput=Statistic\r\n", true, OutputFlavour::Statistic},
      {"Output=ConText\r\nOutput=Xml\r\n", true, OutputFlavour::Xml},
      {"Output=Statistic\r\nOutput=Json\r\n", false, OutputFlavour::Xml},
  };
  const std::string sensor = root_ + "/sensor";
  for (const FlavourCase& c : cases) {
    MakeSensorDirectory(sensor, c.ini);
    OutputFlavour flavour = OutputFlavour::ConText;
    const bool valid = ReadInstallationFlavour(sensor, '/', flavour);
    EXPECT_EQ(valid, c.valid) << "ini: \"" << c.ini << "\"";
    if (c.valid) {
      EXPECT_EQ(flavour, c.expected) << "ini: \"" << c.ini << "\"";
    }
  }
}

// Hosts start checks in a working directory of their own; the fixed sensor
// directory serves then, with its own Output setting.
TEST_F(SensorDirectoryTest, FixedSensorDirectoryServesAnyOtherWorkingDirectory) {
  const std::string fixed = root_ + "/etc/vantrel";
  const std::string working = root_ + "/var/lib/icinga";
  fs::create_directories(working);
  MakeSensorDirectory(fixed, "Output=Plugin\n");

  RunState state;
  state.WorkingDir = working;
  std::string output = CapturedOutput([&] { EXPECT_TRUE(FindStartingPathIn(state, "", fixed)); });
  EXPECT_EQ(output, "");
  EXPECT_EQ(state.StartingPath, fixed);
  EXPECT_EQ(state.Flavour, OutputFlavour::Plugin);

  // A working directory that is a sensor directory comes first.
  MakeSensorDirectory(working, "Output=ConText\n");
  RunState first;
  first.WorkingDir = working;
  CapturedOutput([&] { EXPECT_TRUE(FindStartingPathIn(first, "", fixed)); });
  EXPECT_EQ(first.StartingPath, working);
  EXPECT_EQ(first.Flavour, OutputFlavour::ConText);

  // Without an installation there, or with a setting it does not know,
  // the run ends reported in Xml.
  const struct {
    std::string ini;
    std::string report;
  } failures[] = {
      {"", "Error 1002: File \"C:\\Prtg_Path.Txt\" not found"},
      {"Output=Json\n", "Error 1005: Invalid Output setting in Vantrel.ini"},
  };
  fs::remove(working + "/Vantrel.ini");
  for (const auto& failure : failures) {
    fs::remove(fixed + "/Vantrel.ini");
    if (!failure.ini.empty()) MakeSensorDirectory(fixed, failure.ini);
    RunState failed;
    failed.WorkingDir = working;
    output = CapturedOutput([&] { EXPECT_FALSE(FindStartingPathIn(failed, "", fixed)); });
    EXPECT_EQ(output, Lines({"<Prtg>", "", "<Error>1</Error>",
                             "<Text>" + failure.report + "</Text>", "", "</Prtg>"}));
  }
}

// On Windows the program's own folder is the fixed directory; PRTG's path
// file, where there is one, keeps the last word.
TEST_F(SensorDirectoryTest, PrtgPathFileComesBeforeTheFixedDirectory) {
  const std::string fixed = root_ + "/exe";
  const std::string working = root_ + "/system32";
  fs::create_directories(working);
  MakeSensorDirectory(fixed, "Output=ConText\n");
  MakeSensorDirectory(Candidate(base_, 1), "Output=Statistic\n");
  const std::string xmlError = "<Prtg>\r\n\r\n<Error>1</Error>\r\n<Text>";
  const std::string xmlEnd = "</Text>\r\n\r\n</Prtg>\r\n";

  const struct {
    const char* what;
    const char* pathFile;  // nullptr: there is none
    std::string fixedDirectory;
    bool found;
    std::string startingPath;
    OutputFlavour flavour;
    std::string output;
  } cases[] = {
      {"no path file", nullptr, fixed, true, fixed, OutputFlavour::ConText, ""},
      {"path file finds a folder", "{base}\r\n", fixed, true, Candidate(base_, 1),
       OutputFlavour::Xml, ""},
      {"path file without a colon", "PRTG\r\n", fixed, false, "", OutputFlavour::Xml,
       xmlError + "Error 1003: Invalid Path within Prtg_Path.Txt found" + xmlEnd},
      {"path file naming no candidate", "{base}/nowhere\r\n", fixed, false, "", OutputFlavour::Xml,
       xmlError + "Error 1004: Invalid Starting-Path -" + xmlEnd},
      {"no path file, no installation beside the program", nullptr, root_ + "/empty", false, "",
       OutputFlavour::Xml, xmlError + "Error 1002: File \"C:\\Prtg_Path.Txt\" not found" + xmlEnd},
  };
  for (const auto& c : cases) {
    fs::remove(pathFile_);
    if (c.pathFile != nullptr) {
      std::string content = c.pathFile;
      const size_t mark = content.find("{base}");
      if (mark != std::string::npos) content.replace(mark, 6, base_);
      WriteFile(pathFile_, content);
    }
    RunState state;
    state.WorkingDir = working;
    bool found = !c.found;
    const std::string output =
        CapturedOutput([&] { found = FindStartingPathIn(state, pathFile_, c.fixedDirectory); });
    EXPECT_EQ(found, c.found) << c.what;
    EXPECT_EQ(state.StartingPath, c.startingPath) << c.what;
    EXPECT_EQ(state.Flavour, c.flavour) << c.what;
    EXPECT_EQ(output, c.output) << c.what;
  }
}

TEST(ChooseFlavourByName, ACheckNameMeansThePluginForm) {
  const struct {
    const char* name;
    bool plugin;
  } cases[] = {
      {"check_s7_counters", true}, {"check_s7_counters.exe", true},
      {"CHECK_S7.EXE", true},      {"check_", true},
      {"vantrel", false},          {"Vantrel.exe", false},
      {"check-s7", false},         {"checks7", false},
      {"my_check_s7", false},      {"", false},
  };
  for (const auto& c : cases) {
    RunState state;
    ChooseFlavourByName(state, c.name);
    EXPECT_EQ(state.NamedAsPlugin, c.plugin) << c.name;
    EXPECT_EQ(state.Flavour, c.plugin ? OutputFlavour::Plugin : OutputFlavour::Xml) << c.name;
  }
}

// Under a check_ name nothing in or around Vantrel.ini can take the run out
// of the Plugin form, and a missing sensor directory names where it was
// looked for.
TEST_F(SensorDirectoryTest, CheckNameKeepsThePluginFormWhateverVantrelIniSays) {
  const std::string fixed = root_ + "/etc/vantrel";
  const std::string working = root_ + "/var/lib/nagios";
  fs::create_directories(working);

  const struct {
    const char* ini;  // nullptr: no Vantrel.ini in the fixed directory
    bool found;
    std::string output;
  } cases[] = {
      {"Output=Xml\n", true, ""},
      {"Output=ConText\n", true, ""},
      {"", true, ""},
      {"Output=Json\n", false,
       "S7 COUNTERS UNKNOWN - Error 1005: Invalid Output setting in Vantrel.ini\n"},
      {nullptr, false,
       "S7 COUNTERS UNKNOWN - Error 1002: no Vantrel.ini in " + working + " or " + fixed + "\n"},
  };
  for (const auto& c : cases) {
    fs::remove_all(fixed);
    if (c.ini != nullptr) MakeSensorDirectory(fixed, c.ini);
    RunState state;
    ChooseFlavourByName(state, "check_s7_counters");
    state.WorkingDir = working;
    bool found = true;
    std::string output = CapturedOutput([&] { found = FindStartingPathIn(state, "", fixed); });
    const std::string ini = c.ini == nullptr ? "none" : c.ini;
    EXPECT_EQ(found, c.found) << ini;
    EXPECT_EQ(output, c.output) << ini;
    EXPECT_EQ(state.Flavour, OutputFlavour::Plugin) << ini;
    EXPECT_EQ(state.ExitStatus, c.found ? 0 : 3) << ini;
  }
}

}  // namespace
