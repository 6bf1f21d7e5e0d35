// Where the sensor lives: the working directory when it holds the sensor's
// installation, otherwise PRTG's EXE/XML folder below the base folder named
// in the PRTG path file, and without such a file the platform's fixed
// sensor directory.
#pragma once

#include <string>

#include "base/run_state.h"

// The installation file that marks a sensor directory and sets its flavour.
extern const char* const InstallationFileName;

// Monitoring Plugins hosts know their checks by names that begin with
// "check_" (any letter case): under such a name the run is in the Plugin form.
void ChooseFlavourByName(RunState& state, const std::string& programFileName);

// Sets StartingPath and Flavour; false after it has reported why it cannot.
bool FindStartingPath(RunState& state);
// The same with the platform's PRTG path file and fixed sensor directory
// given ("" for none): the fixed directory serves when the working directory
// is no sensor directory and there is no PRTG path file.
bool FindStartingPathIn(RunState& state, const std::string& prtgPathFile,
                        const std::string& fixedDirectory);

bool IsSensorDirectory(const std::string& directory, char separator);

// The value of the installation's last Output line in directory, trimmed
// and in lower case; false when no line is one (the Xml form then).
bool LastOutputSetting(const std::string& directory, char separator, std::string& value);
// The flavour the installation in directory asks for; false when its
// Output setting names none of the forms.
bool ReadInstallationFlavour(const std::string& directory, char separator, OutputFlavour& flavour);

// The search below the base folder named in prtgPathFile ("" where the
// platform has no such file). Returns 0 with the sensor directory in found,
// or the number of the error to report: one of these.
constexpr int NoPrtgPathFile = 1002;
constexpr int InvalidPrtgPath = 1003;
constexpr int InvalidStartingPath = 1004;
int SearchPrtgSensorDirectory(const std::string& workingDir, const std::string& prtgPathFile,
                              char separator, std::string& found);
// Monitoring hosts start checks in a working directory of their own; an
// admin installs the sensor once, in the fixed place. Where a PRTG path file
// names the place, it has the last word.
bool FixedDirectoryServes(int searchOutcome, const std::string& fixedDirectory, char separator);
