// The profile reader over arbitrary file content and counter windows.
//
// Input: 4 bytes Start and 4 bytes Count (little-endian), then the file.
// A counter line the reader cannot take (its number no whole number, no ": "
// after it) is the one failure it may report, as std::invalid_argument; any
// other exception, a crash or a sanitizer report is a fault.

#include <dirent.h>
#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <set>
#include <stdexcept>
#include <string>

#include "base/run_state.h"
#include "profile/profile_reader.h"
#include "profile/value_line.h"

namespace {

constexpr size_t HeaderSize = 8;
constexpr size_t ValueLimit = ProfileValueLimit;
const char* const Untouched = "\x01untouched";

[[noreturn]] void Fault(const std::string& what) {
  std::fprintf(stderr, "profile_reader_fuzz: %s\n", what.c_str());
  std::abort();
}

// One file per process, rewritten for every input, so parallel fuzzing
// processes never read each other's profile.
const std::string& ProfileFile() {
  static const std::string path = [] {
    const char* dir = std::getenv("TMPDIR");
    std::string pattern =
        std::string(dir != nullptr && *dir != '\0' ? dir : "/tmp") + "/vantrel-fuzz-profile-XXXXXX";
    int fd = mkstemp(&pattern[0]);
    if (fd < 0) Fault("cannot create a temporary profile file");
    close(fd);
    static std::string removed_at_exit = pattern;
    std::atexit([] { unlink(removed_at_exit.c_str()); });
    return pattern;
  }();
  return path;
}

void WriteProfileFile(const std::string& content) {
  FILE* file = std::fopen(ProfileFile().c_str(), "wb");
  if (file == nullptr) Fault("cannot open the temporary profile file");
  if (!content.empty() && std::fwrite(content.data(), 1, content.size(), file) != content.size()) {
    Fault("cannot write the temporary profile file");
  }
  if (std::fclose(file) != 0) Fault("cannot close the temporary profile file");
}

// The state the reader finds after the window was read: slots marked so a
// write outside the window shows.
RunState WindowState(int32_t start, int32_t count) {
  RunState state;
  state.Start = start;
  state.Count = count;
  state.TableBase = start;
  state.Area = "Z";
  state.CounterTable.fill(Untouched);
  return state;
}

struct Outcome {
  RunState State;
  bool Rejected = false;
};

template <typename Read>
Outcome Attempt(int32_t start, int32_t count, Read read) {
  Outcome outcome{WindowState(start, count)};
  try {
    read(outcome.State);
  } catch (const std::invalid_argument&) {
    outcome.Rejected = true;
  }
  return outcome;
}

// Every text the reader stores is a piece of one line: no line end, no
// Ctrl-Z, and no more than the profile keeps of a key's value (limit) or of
// a counter line, read whole or not at all.
void CheckValue(const std::string& what, const std::string& value, size_t limit = ValueLimit) {
  if (value.size() > limit) Fault(what + " longer than " + std::to_string(limit) + " bytes");
  if (value.find_first_of(std::string("\r\n\x1a", 3)) != std::string::npos) {
    Fault(what + " holds a CR, LF or Ctrl-Z: \"" + value + "\"");
  }
}

void CheckState(const RunState& state) {
  const std::string* fields[] = {&state.IpAddr,     &state.SpsRack,    &state.SpsSlot,
                                 &state.SpsType,    &state.SpsLocal,   &state.SpsRemote,
                                 &state.SpsProfile, &state.Description};
  for (const std::string* field : fields) CheckValue("a profile value", *field);
  if (state.ConnectionType < 0 || state.ConnectionType > 3) Fault("connection type out of range");
  for (size_t slot = 0; slot < state.CounterTable.size(); ++slot) {
    const std::string& entry = state.CounterTable[slot];
    bool inWindow = static_cast<int64_t>(slot) < state.Count;
    if (!inWindow && entry != Untouched) {
      Fault("slot " + std::to_string(slot) + " outside the window of " +
            std::to_string(state.Count) + " was written");
    }
    if (entry != Untouched) {
      CheckValue("counter slot " + std::to_string(slot), entry, ProfileLineLimit);
    }
  }
}

// A value line the run takes names bytes an absolute read can reach, with a
// type that fits them; the form --check suggests for one it refuses is an
// address itself.
// Limits the run takes judge something: bounds that are numbers, in order,
// on a range that names itself.
void CheckRange(const LimitRange& range) {
  if (range.Text.empty()) {
    if (range.HasLow || range.HasHigh || range.AlarmInside) Fault("bounds of no range");
    return;
  }
  if ((range.HasLow && !std::isfinite(range.Low)) || (range.HasHigh && !std::isfinite(range.High)))
    Fault("a bound that is no number: " + range.Text);
  if (range.HasLow && range.HasHigh && range.Low > range.High) Fault("a range upside down");
  if (range.AlarmInside != (range.Text[0] == '@')) Fault("an @ range misread: " + range.Text);
}

void CheckLimits(const ChannelLimits& limits) {
  CheckRange(limits.Warn);
  CheckRange(limits.Crit);
}

void CheckValueLines(RunState state, bool logo) {
  ParseValueLines(state, logo);
  for (const ValueLine& value : state.ValueLines) {
    const std::string meant = AddressMeant(value.Address, logo);
    ValueLine suggested;
    if (!meant.empty() && !ParseValueAddress(meant, logo, suggested)) {
      Fault("the form meant for \"" + value.Address + "\" is no address: \"" + meant + "\"");
    }
    // A type that does not fit names the address it fits at that byte,
    // where a read reaches one.
    ValueLine typed = value;
    const std::string reason = ParseValueLine(typed, logo);
    const std::string refusal =
        std::string(ValueTypeName(typed.Type)) + " does not fit " + typed.Address + ": ";
    const std::string noType = " is no type";
    if (reason.rfind(refusal, 0) != 0 ||
        (reason.size() >= noType.size() &&
         reason.compare(reason.size() - noType.size(), noType.size(), noType) == 0)) {
      continue;
    }
    // A timer takes no other width, so its refusal names the types it takes.
    if (typed.Area == ValueArea::Timer) {
      if (reason.find("a timer is read as S5Time") == std::string::npos) {
        Fault("\"" + reason + "\" names not the types a timer takes");
      }
      continue;
    }
    size_t is = reason.rfind(' ');
    ValueLine fitting;
    const std::string named = reason.substr(is + 1);
    if (!ParseValueAddress(named, logo, fitting) || !TypeFitsWidth(typed.Type, fitting) ||
        fitting.Byte != typed.Byte) {
      Fault("\"" + reason + "\" names no address of its type at its byte");
    }
  }
  size_t sound = state.ValueLines.size();
  if (!state.ValueLineFault.empty()) {
    sound = 0;
    while (sound < state.ValueLines.size() &&
           state.ValueLineFault.find(" line " + std::to_string(state.ValueLines[sound].LineNumber) +
                                     ": ") == std::string::npos) {
      ++sound;
    }
  }
  for (size_t i = 0; i < sound && i < static_cast<size_t>(MaxValueLines); ++i) {
    const ValueLine& value = state.ValueLines[i];
    const bool eightBytes = value.Type == ValueType::LInt || value.Type == ValueType::ULInt ||
                            value.Type == ValueType::LReal;
    const bool widthFits =
        eightBytes ? value.Width == 8 : value.Width == 1 || value.Width == 2 || value.Width == 4;
    if (!widthFits) Fault("a value of odd width");
    if (value.Bit < -1 || value.Bit > 7) Fault("a bit outside 0 to 7");
    if (value.Byte < 0 || value.Byte + value.Width > 65536) Fault("a value past 64 KiB");
    if (value.Area == ValueArea::DataBlock && (value.Block < 1 || value.Block > 65535)) {
      Fault("a data block outside 1 to 65535");
    }
    if (!TypeFitsWidth(value.Type, value)) Fault("a type that does not fit its value was taken");
    CheckValue("a value's name", value.Name, ProfileLineLimit);
    CheckValue("a value's unit", value.Unit, ProfileLineLimit);
    CheckLimits(value.Limits);
  }
}

std::set<int> OpenDescriptors() {
  std::set<int> open;
  DIR* dir = opendir("/proc/self/fd");
  if (dir == nullptr) Fault("cannot list /proc/self/fd");
  while (const dirent* entry = readdir(dir)) {
    if (entry->d_name[0] != '.') open.insert(std::atoi(entry->d_name));
  }
  open.erase(dirfd(dir));
  closedir(dir);
  return open;
}

bool SameProfile(const RunState& a, const RunState& b) {
  return a.IpAddr == b.IpAddr && a.SpsRack == b.SpsRack && a.SpsSlot == b.SpsSlot &&
         a.SpsType == b.SpsType && a.SpsLocal == b.SpsLocal && a.SpsRemote == b.SpsRemote &&
         a.ConnectionType == b.ConnectionType && a.SpsProfile == b.SpsProfile &&
         a.Description == b.Description && a.CounterTable == b.CounterTable &&
         a.ValueLines.size() == b.ValueLines.size();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < HeaderSize) return 0;
  int32_t start = 0;
  int32_t count = 0;
  std::memcpy(&start, data, 4);
  std::memcpy(&count, data + 4, 4);
  // The window parser never hands on more than the table takes.
  if (count > MaxCounters) count = MaxCounters;
  const std::string content(reinterpret_cast<const char*>(data) + HeaderSize, size - HeaderSize);

  Outcome fromText =
      Attempt(start, count, [&](RunState& state) { ApplyProfileText(state, content, "Fuzz.Prf"); });
  WriteProfileFile(content);
  const std::set<int> openBefore = OpenDescriptors();
  Outcome fromFile = Attempt(start, count, [&](RunState& state) {
    state.ProfilePath = ProfileFile();
    ReadProfile(state);
  });
  if (OpenDescriptors() != openBefore) Fault("reading the profile left its file open");

  // Reading the file must come to what reading its text in memory does.
  if (fromText.Rejected != fromFile.Rejected) Fault("file and text disagree on rejecting");
  if (!SameProfile(fromText.State, fromFile.State)) Fault("file and text give other values");
  CheckState(fromText.State);
  for (const ChannelLimits& limits : fromText.State.CounterLimits) CheckLimits(limits);
  if (!fromText.Rejected) {
    CheckValueLines(fromText.State, false);
    CheckValueLines(fromText.State, true);
  }
  return 0;
}
