#include "run/starting_path.h"

#include <cctype>

#include "base/text.h"
#include "base/text_file.h"
#include "base/unicode.h"
#include "platform/platform.h"
#include "report/result_output.h"

const char* const InstallationFileName = "Vantrel.ini";

namespace {

std::string JoinPath(const std::string& directory, char separator, const std::string& name) {
  return directory + separator + name;
}

// Lines end at LF or CR LF; every line read replaces the one before. False
// when the file holds no line. Notepad saves with a byte-order mark, as
// UTF-8 or as "Unicode"; the mark is no part of the path.
bool LastLine(const std::string& path, std::string& last) {
  TextFile file;
  OpenNotepadTextFile(file, path);
  bool any = false;
  std::string line;
  for (bool first = true; ReadTextLine(file, line); first = false) {
    if (first && StartsWith(line, Utf8ByteOrderMark)) line.erase(0, 3);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    last.swap(line);
    any = true;
  }
  return any;
}

std::string CandidateFolder(int candidate, char s) {
  std::string exeXml = std::string("Custom Sensors") + s + "ExeXml";
  std::string prtg = std::string("PRTG Network Monitor") + s + exeXml;
  switch (candidate) {
    case 1:
      return prtg;
    case 2:
      return exeXml;
    case 3:
      return std::string("Programme") + s + prtg;
    case 4:
      return std::string("Program Files") + s + prtg;
    case 5:
      return std::string("Program Files (x86)") + s + prtg;
    default:
      return std::string("Programme (x86)") + s + prtg;
  }
}

}  // namespace

bool IsSensorDirectory(const std::string& directory, char separator) {
  return FileExists(JoinPath(directory, separator, InstallationFileName));
}

bool LastOutputSetting(const std::string& directory, char separator, std::string& value) {
  TextFile file;
  // Read as C:\Prtg_Path.Txt is: an installation saved by Notepad as
  // "Unicode" must not quietly become the Xml form.
  OpenNotepadTextFile(file, JoinPath(directory, separator, InstallationFileName));
  // The last Output line decides, so an admin may append a line to switch.
  bool found = false;
  std::string line;
  for (bool first = true; ReadTextLine(file, line); first = false) {
    // Notepad saves UTF-8 with a byte-order mark; it must not hide the first line.
    if (first && StartsWith(line, Utf8ByteOrderMark)) line.erase(0, 3);
    size_t equals = line.find('=');
    if (equals == std::string::npos || Lowered(Trimmed(line.substr(0, equals))) != "output")
      continue;
    value = Lowered(Trimmed(line.substr(equals + 1)));
    found = true;
  }
  return found;
}

bool ReadInstallationFlavour(const std::string& directory, char separator, OutputFlavour& flavour) {
  std::string value = "xml";
  LastOutputSetting(directory, separator, value);
  if (value == "xml") {
    flavour = OutputFlavour::Xml;
  } else if (value == "statistic") {
    flavour = OutputFlavour::Statistic;
  } else if (value == "context") {
    flavour = OutputFlavour::ConText;
  } else if (value == "plugin") {
    flavour = OutputFlavour::Plugin;
  } else {
    return false;
  }
  return true;
}

int SearchPrtgSensorDirectory(const std::string& workingDir, const std::string& prtgPathFile,
                              char separator, std::string& found) {
  if (prtgPathFile.empty() || !FileExists(prtgPathFile)) return NoPrtgPathFile;
  std::string base;
  bool named = LastLine(prtgPathFile, base);
  if (!named) base = workingDir;
  if (!Contains(base, ":")) return InvalidPrtgPath;
  // Notepad saves UTF-8 by default, and the program opens folders by their
  // names in the ANSI code page. A folder whose name has a letter outside
  // that code page cannot be opened by such a program at all: no candidate
  // is found there.
  if (named && IsUtf8BeyondAscii(base) && !AnsiTextOfUtf8(base, base)) return InvalidStartingPath;
  if (base.back() != separator) base += separator;
  for (int candidate = 1; candidate <= 6; ++candidate) {
    std::string folder = base + CandidateFolder(candidate, separator);
    if (IsSensorDirectory(folder, separator)) {
      found = folder;
      return 0;
    }
  }
  return InvalidStartingPath;
}

bool FixedDirectoryServes(int searchOutcome, const std::string& fixedDirectory, char separator) {
  return searchOutcome == NoPrtgPathFile && !fixedDirectory.empty() &&
         IsSensorDirectory(fixedDirectory, separator);
}

void ChooseFlavourByName(RunState& state, const std::string& programFileName) {
  state.NamedAsPlugin = StartsWith(Lowered(programFileName), "check_");
  if (state.NamedAsPlugin) state.Flavour = OutputFlavour::Plugin;
}

namespace {

// The form a run takes when no installation file says otherwise.
OutputFlavour DefaultFlavour(const RunState& state) {
  return state.NamedAsPlugin ? OutputFlavour::Plugin : OutputFlavour::Xml;
}

bool UseSensorDirectory(RunState& state, const std::string& directory, char separator) {
  state.StartingPath = directory;
  OutputFlavour configured = OutputFlavour::Xml;
  bool valid = ReadInstallationFlavour(directory, separator, configured);
  // An invalid setting is reported in the form the run takes without one.
  state.Flavour = valid && !state.NamedAsPlugin ? configured : DefaultFlavour(state);
  if (!valid) {
    ReportFatal(state, "Error 1005: Invalid Output setting in Vantrel.ini");
    return false;
  }
  return true;
}

// A Monitoring Plugins host on a platform without the PRTG path file: the
// admin needs to know where the sensor looked, not about a file of Windows.
std::string NoSensorDirectoryText(const RunState& state, const std::string& prtgPathFile,
                                  const std::string& fixedDirectory) {
  if (state.Flavour != OutputFlavour::Plugin || !prtgPathFile.empty()) {
    return "Error 1002: File \"C:\\Prtg_Path.Txt\" not found";
  }
  std::string text =
      std::string("Error 1002: no ") + InstallationFileName + " in " + state.WorkingDir;
  if (!fixedDirectory.empty()) text += " or " + fixedDirectory;
  return text;
}

}  // namespace

bool FindStartingPathIn(RunState& state, const std::string& prtgPathFile,
                        const std::string& fixedDirectory) {
  char separator = PathSeparator();
  if (IsSensorDirectory(state.WorkingDir, separator)) {
    return UseSensorDirectory(state, state.WorkingDir, separator);
  }
  state.StartingPath = "";
  state.Flavour = DefaultFlavour(state);
  std::string found;
  int outcome = SearchPrtgSensorDirectory(state.WorkingDir, prtgPathFile, separator, found);
  if (FixedDirectoryServes(outcome, fixedDirectory, separator)) {
    return UseSensorDirectory(state, fixedDirectory, separator);
  }
  switch (outcome) {
    case 0:
      state.StartingPath = found;
      return true;
    case NoPrtgPathFile:
      ReportFatal(state, NoSensorDirectoryText(state, prtgPathFile, fixedDirectory));
      return false;
    case InvalidPrtgPath:
      ReportFatal(state, "Error 1003: Invalid Path within Prtg_Path.Txt found");
      return false;
    default:
      ReportFatal(state, "Error 1004: Invalid Starting-Path - ");
      return false;
  }
}

bool FindStartingPath(RunState& state) {
  return FindStartingPathIn(state, PrtgPathFile(), FixedSensorDirectory());
}
