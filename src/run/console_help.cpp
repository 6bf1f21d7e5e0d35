#include "run/console_help.h"

std::vector<std::string> ConsoleAnswer(const RunState& state,
                                       const std::vector<std::string>& parameters) {
  if (parameters.size() != 1) return {};
  const std::string& request = parameters[0];
  std::string identity = state.ProgramName + " " + state.Version + " (" + state.BuildDate + ")";
  if (request == "--version") return {identity};
  if (request != "--help" && request != "-h" && request != "/?") return {};
  // Lines of at most 79 characters: a console 80 wide wraps the 80th.
  const std::string usage = "Usage: " + state.ProgramName + " ";
  return {
      identity + ": reads S7 counters and values for a monitoring host",
      "",
      usage + "PROFILE [Strt=N][,No=N][,Int|,Bcd][,Trace] [Host=ADDRESS]",
      std::string(usage.size(), ' ') + "[WORDS...]",
      "  PROFILE       profile file in the sensor directory, e.g. Line1.Prf",
      "  Strt=N        first counter (default 0)",
      "  ,No=N         number of counters (default 4, at most 127)",
      "  ,Int  ,Bcd    decode every counter as a 16-bit word / as three BCD digits",
      "  ,Trace        write the BCD digits of each counter into the trace",
      "  Host=ADDRESS  the PLC for this run (IPv4 address or host name) in place",
      "                of the profile's IP-Addr, e.g. Host=%host in PRTG",
      "  Profiler.Prf  anywhere in the parameters: write the trace Profiler.Trc",
      "",
      "Value lines in the profile add typed values of data blocks, markers, inputs",
      "and outputs, one channel each, e.g.  * DB5.DBW4: Parts good;pcs;Int",
      "They are read without Strt= and No=, which a profile with value lines needs",
      "only for counters: leave both out for an S7-1200/1500, which has none.",
      "Limits after a line's type are judged every run, in the Monitoring Plugins'",
      "ranges, e.g.  * DB5.DBD8: Oven;C;Real warn=~:190 crit=~:200",
      "CPU-State..: RUN in the profile has each run read the CPU's state too.",
      "",
      "Setting up a sensor:",
      "  " + state.ProgramName + " --check PROFILE [PARAMETERS...]",
      "                runs the sensor with these parameters and explains each step,",
      "                with a hint for each failure. Exit status: 0 when the run",
      "                would report its counters or values, all within their limits",
      "                and the CPU in the state asked; 1 (WARNING) or 2 (CRITICAL)",
      "                when it would report them with an alarm; 3 when it would",
      "                report none (a setup to mend)",
      "  " + state.ProgramName + " --discover ADDRESS",
      "                tries the racks, slots and LOGO! TSAPs real CPUs use and",
      "                prints a profile head for the PLC at ADDRESS",
      "",
      "The sensor directory is the working directory when it holds Vantrel.ini;",
      "otherwise on Windows PRTG's Custom Sensors\\ExeXml folder below the folder",
      "named in the last line of C:\\Prtg_Path.Txt or, without that file, the",
      "program's own folder; on Linux /etc/vantrel.",
      "Profiles and the trace live there.",
      "Output form: Output=Xml (PRTG EXE/XML, the default), Output=Statistic,",
      "Output=ConText or Output=Plugin (Nagios, Icinga) in Vantrel.ini. Every",
      "failure is reported in that form. Started under a name that begins with",
      "check_ (a link or copy such as check_s7_counters), it is always Plugin.",
      "Exit status 0, also after a reported failure; 1 when the program itself",
      "failed (a number that is no number, an I/O error), with the reason on",
      "standard error. The Plugin form exits 0 (OK), 1 (WARNING), 2 (CRITICAL) or",
      "3 (UNKNOWN).",
      "",
      "Examples: " + state.ProgramName + " Line1.Prf Strt=10,No=8   (counters 10 to 17)",
      "          " + state.ProgramName + " Press4.Prf               (its value lines only)",
  };
}
