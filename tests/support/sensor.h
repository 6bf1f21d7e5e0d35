// Which sensor the end-to-end tests run: the Linux build, or the Windows
// build under Wine. One setting decides, so the same tables prove both.
#pragma once

#include <string>
#include <vector>

#include "support/process.h"

struct SensorCommandLine {
  std::string Program;
  std::vector<std::string> LeadingArgs;
};

// From VANTREL_SENSOR, a command split at blanks (no quoting), such as
// "wine /abs/build-win/bin/Vantrel.exe"; unset or empty means the Linux
// build's vantrel beside the tests. Wine itself takes WINEPREFIX and
// WINEDEBUG=-all from the environment (scripts/wine-env.sh sets them).
SensorCommandLine SensorCommand();

// The command starts the Windows build through Wine.
bool SensorRunsUnderWine();

// The path as the sensor prints it: unchanged on Linux; under Wine, whose Z:
// drive is the root, "Z:" and the path with "\" for "/".
std::string HostPath(const std::string& posixPath);

// Runs the sensor with the parameters in workingDir, as RunProcess does.
ProcessResult RunSensorProcess(const std::vector<std::string>& parameters,
                               const std::string& workingDir, double timeoutSeconds = 60.0);

// Under Wine: the prefix's folder (WINEPREFIX, else ~/.wine).
std::string WinePrefix();

// Held while a test depends on the state of C:\Prtg_Path.Txt in the prefix,
// or changes it: every test process shares the one prefix. Does nothing
// when the sensor is the Linux build, which has no such file.
class PrtgPathFileLock {
 public:
  PrtgPathFileLock();
  ~PrtgPathFileLock();
  PrtgPathFileLock(const PrtgPathFileLock&) = delete;
  PrtgPathFileLock& operator=(const PrtgPathFileLock&) = delete;

 private:
  int fd_ = -1;
};
