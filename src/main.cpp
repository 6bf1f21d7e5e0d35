// The program's entry: runs the sensor once and turns an unhandled failure
// into one report on standard error and exit status 1 (in the Plugin form
// also a status line, and the host's "unknown"; a check ends as one whose
// run reports nothing). Under a check_ name the Plugin form holds from the
// first step, so even a failure to find or read Vantrel.ini reaches a
// Monitoring Plugins host as such.
#include <exception>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "report/result_output.h"
#include "report/trace_log.h"
#include "run/run_driver.h"
#include "run/starting_path.h"
#include "setup/check_steps.h"

namespace {

void ReportUnhandled(const char* kind, const std::string& message) {
  WriteStandardError(std::string("Vantrel: ") + kind + ": " + message + "\n");
}

// Pending standard output goes out before the report, as the host reads it.
int EndAfterFailure(RunState& state, const char* kind, const std::string& message) {
  SalvageTrace(state);
  // The link is closed as the PLC expects, not left to the end of the process.
  Cli_Destroy(&state.PlcClient);
  bool plugin = state.Flavour == OutputFlavour::Plugin;
  try {
    // A Monitoring Plugins host reads standard output only, and would take
    // exit status 1 for a warning.
    if (plugin) ReportFatal(state, std::string(kind) + ": " + message);
    // A check shows what the host would have read, and how the run ends.
    if (state.Checking) EndCheckAfterFailure(state, std::string(kind) + ": " + message);
    FlushStandardOutput();
  } catch (const std::exception& e) {
    ReportUnhandled("I/O failure", e.what());
  }
  ReportUnhandled(kind, message);
  if (state.Checking) return CheckSetupBroken;
  return plugin ? state.ExitStatus : 1;
}

}  // namespace

int main(int argc, char** argv) {
  PreparePlatform();
  RunState state;
  ChooseFlavourByName(state, ProgramFileName(argc, argv));
  std::vector<std::string> parameters = CommandLineParameters(argc, argv);
  try {
    RunProgram(state, parameters);
    FlushStandardOutput();
  } catch (const std::invalid_argument& e) {
    return EndAfterFailure(state, "conversion failure", e.what());
  } catch (const std::runtime_error& e) {
    return EndAfterFailure(state, "I/O failure", e.what());
  } catch (const std::exception& e) {
    return EndAfterFailure(state, "internal failure", e.what());
  }
  return state.ExitStatus;
}
