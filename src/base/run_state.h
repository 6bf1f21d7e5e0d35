// The one record of a run: everything a run knows lives here, from process
// start to process end. Operations of every subsystem read and fill it in the
// fixed order of the run driver.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "base/program_version.h"
#include "snap7.h"

// Plugin: the Monitoring Plugins form of Nagios, Icinga, Naemon and Checkmk.
enum class OutputFlavour { Xml, Statistic, ConText, Plugin };

constexpr int CounterTableSlots = 128;
constexpr int MaxCounters = 127;
constexpr int MaxValueLines = 127;

// Where a value line's bytes live in the CPU. A LOGO!'s V memory is data
// block 1. An S7-300/400's timers are words counted by number; timer n
// stands at bytes 2n and 2n+1, so a read plan measures them in bytes as
// every other area.
enum class ValueArea { DataBlock, Marker, Input, Output, Timer };
// Siemens' elementary types, with their meanings: Bcd is a sign nibble and
// BCD digits (a word's three, a double word's seven), as BCD_I reads them;
// Time is signed milliseconds; S5Time a time base and three BCD digits. The
// 8-byte LInt, ULInt and LReal stand on the double-word address of their
// first byte.
enum class ValueType {
  Bool,
  Byte,
  Word,
  Int,
  DWord,
  DInt,
  Real,
  Bcd,
  SInt,
  USInt,
  UInt,
  UDInt,
  LInt,
  ULInt,
  LReal,
  Time,
  S5Time
};

// A range of the Monitoring Plugins: "10" is 0 to 10, "10:" at least 10,
// "~:10" at most 10, "10:20" inside; "@10:20" alarms inside instead.
struct LimitRange {
  // As the profile wrote it; empty when the line sets no such range.
  std::string Text;
  bool HasLow = false;
  double Low = 0;
  bool HasHigh = false;
  double High = 0;
  bool AlarmInside = false;
};

// The ranges a line's value is judged by: "warn=~:190 crit=~:200".
struct ChannelLimits {
  LimitRange Warn;
  LimitRange Crit;
};

// How a judged line or the CPU's state leaves the host: the order of the
// Monitoring Plugins' exit states.
constexpr int LevelOk = 0;
constexpr int LevelWarning = 1;
constexpr int LevelCritical = 2;

// One value line of the profile: "* DB5.DBW4: Parts good;pcs;Int".
struct ValueLine {
  // As the profile has it, and where: the run names a faulty line by both.
  std::string Text;
  std::string Source;
  int64_t LineNumber = 0;
  // The address as written, and what it names.
  std::string Address;
  ValueArea Area = ValueArea::DataBlock;
  int32_t Block = 0;
  int32_t Byte = 0;
  // 0 to 7 for a bit; -1 when the address names whole bytes.
  int32_t Bit = -1;
  // Bytes the value takes; 1 for a bit, whose byte is read; 8 for an LInt,
  // ULInt or LReal on its double-word address.
  int32_t Width = 1;
  ValueType Type = ValueType::Int;
  // The line names its type; else the width's default stands.
  bool TypeWritten = false;
  std::string Name;
  std::string Unit;
  ChannelLimits Limits;
};

// A channel as the run wrote it.
struct WrittenChannel {
  std::string Name;
  std::string Value;
  std::string Unit;
  ChannelLimits Limits;
  // The sensor judged it out of its range, or the CPU not in the state
  // asked: the Xml form marks it <Warning>.
  bool Alarmed = false;
  // The CPU's state, named in PRTG by a value lookup.
  bool CpuState = false;
  // False where the form had no room for it.
  bool Shown = true;
};

struct RunState {
  // Identity of the program.
  const std::string ProgramName = "Vantrel";
  const std::string Version = ProgramVersion;
  const std::string BuildDate = "18.01.22";

  // Command line, directories and files.
  std::string ParamLine;
  // Host=VALUE on the command line: the PLC for this run, in place of the
  // profile's address (one profile for every PLC of a kind).
  bool HostGiven = false;
  std::string HostParameter;
  std::string WorkingDir;
  std::string StartingPath;
  std::string ProfilePath;
  OutputFlavour Flavour = OutputFlavour::Xml;
  // Started as a Monitoring Plugins check (check_...): the Plugin form from
  // the first step, whatever Vantrel.ini says or whether there is one.
  bool NamedAsPlugin = false;

  // Counter window.
  int32_t Start = 0;
  int32_t Count = 4;
  int32_t TableBase = 0;
  std::string Area;

  // Profile values.
  std::string IpAddr;
  std::string SpsRack;
  std::string SpsSlot;
  std::string SpsType;
  std::string SpsLocal;
  std::string SpsRemote;
  // The library's connection type: 1 PG, 2 OP, 3 S7 Basic.
  int16_t ConnectionType = 1;
  // "Connection.: OP" as written; it decides over SPS-ConTyp.'s letter.
  std::string ConnectionAsked;
  bool ConnectionLineGiven = false;
  std::string SpsProfile;
  std::string Description;
  std::array<std::string, CounterTableSlots> CounterTable;
  // The ranges of each counter line in the window, slot by slot.
  std::array<ChannelLimits, CounterTableSlots> CounterLimits;
  // The first counter line in the window whose limits the run cannot take,
  // as "<file> line <n>: <reason>"; empty when every one is sound.
  std::string CounterLineFault;
  // "CPU-State..: RUN": the state the CPU must be in; empty when the
  // profile asks for no state, and none is read.
  std::string CpuStateAsked;
  bool CpuStateLineGiven = false;
  // Value lines in profile order, parsed once the whole profile is read (a
  // V address needs SPS-Type, which may come later).
  std::vector<ValueLine> ValueLines;
  // The first value line the run cannot read, named with its reason; empty
  // when every one is sound.
  std::string ValueLineFault;
  // The command line names a counter window (Strt= or ,No=); with value
  // lines, counters are read only then.
  bool WindowGiven = false;

  // PLC connection and read.
  int32_t Rack = 0;
  int32_t Slot = 2;
  std::string PlcAddress;
  S7Object PlcClient = 0;
  double PlcClock = 0.0;
  // The CPU's mode as its state list codes it (8 RUN, 4 STOP, 5 to 7
  // STARTUP...; 0 names none); read only where the profile asks for a state.
  int CpuMode = 0;
  std::string BufferHex;
  // Each value line's bytes as read (its Width bytes, high byte first);
  // empty for a value not read.
  std::vector<std::vector<uint8_t>> ValueBytes;
  // The value line (index) a failed value read is named by.
  size_t FailedValueLine = 0;
  // The value lines (index, in profile order) whose items the CPU refused:
  // the check names them all, not only the one the error is named by.
  std::vector<size_t> RefusedValueLines;

  // A check run (--check): every step explained to a person on the
  // console, the host's lines shown at the end, no trace file.
  bool Checking = false;
  // The library's code of the last result judged, for the check's hints.
  int LastResult = 0;
  // When the step the check times began.
  long long StepStartMs = 0;
  // What the PLC's address was before a host name was resolved.
  std::string HostName;
  // The run's connection was made: the check asks who the CPU is once the
  // run is over, on a connection of its own.
  bool CheckConnected = false;

  // Output and trace.
  bool ErrorReported = false;
  int32_t ChannelCount = 0;
  // Each channel as the run wrote it, in order: the check says what each
  // host makes of them, and a form with room for fewer names the rest.
  std::vector<WrittenChannel> Channels;
  bool TraceOn = false;
  intptr_t TraceFile = -1;
  std::string TraceBuffer;

  // The Plugin form's status line comes first but sums up the whole run, so
  // what it says waits here until the result block ends.
  std::vector<std::string> PluginPerformance;
  std::vector<std::string> PluginCounterLines;
  std::string PluginSummary;
  std::string PluginError;
  // The error is the configuration's, not the PLC's or the way's (an address
  // that is none): the Monitoring Plugins call that UNKNOWN, not CRITICAL.
  bool ConfigurationFault = false;
  // Counters of the window whose word the run could not decode, named with it.
  std::vector<std::string> PluginUndecoded;
  // 0, or in the Plugin form the state the host reads from it: 2 critical,
  // 3 unknown.
  int ExitStatus = 0;

  // What the run judged: each line out of its range and a CPU in a state
  // not asked, named as the host shows it, and the worst of their levels.
  std::vector<std::string> Alarms;
  int AlarmLevel = LevelOk;
};
