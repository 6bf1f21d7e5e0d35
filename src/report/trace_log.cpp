#include "report/trace_log.h"

#include "base/text.h"
#include "platform/platform.h"
#include "report/result_output.h"

namespace {

constexpr size_t TraceBufferSize = 128;
constexpr int TraceFailedPauseMs = 1000;

void WriteOutFullBuffers(RunState& state) {
  while (state.TraceBuffer.size() >= TraceBufferSize) {
    WriteFileBytes(state.TraceFile, state.TraceBuffer.substr(0, TraceBufferSize));
    state.TraceBuffer.erase(0, TraceBufferSize);
  }
}

}  // namespace

std::string TwoDigits(int value) {
  return std::string(1, static_cast<char>('0' + value / 10 % 10)) +
         static_cast<char>('0' + value % 10);
}

std::string TimeText(int hour, int minute, int second) {
  return TwoDigits(hour) + ":" + TwoDigits(minute) + ":" + TwoDigits(second);
}

bool OpenTrace(RunState& state) {
  // A check may run beside a live sensor, whose trace it must not touch.
  if (!Contains(state.ParamLine, "Profiler.Prf") || state.Checking) return true;
  std::string path = state.StartingPath + PathSeparator() + "Profiler.Trc";
  state.TraceFile = CreateExclusiveFile(path);
  if (state.TraceFile < 0) {
    // A Monitoring Plugins host reads only the status line: the run read
    // nothing, so that line says unknown.
    if (state.Flavour == OutputFlavour::Plugin) {
      // ...and it waits for the process to end, so a pause holds it for nothing.
      ReportFatal(state, "* Trace-File failed...");
    } else {
      WriteOutputLine("* Trace-File failed...");
      PauseMilliseconds(TraceFailedPauseMs);
    }
    return false;
  }
  state.TraceOn = true;
  return true;
}

bool WriteTrace(RunState& state, const std::string& message) {
  if (!state.TraceOn) return true;
  TimeOfDay now = LocalTimeOfDay();
  state.TraceBuffer += TimeText(now.Hour, now.Minute, now.Second) + " " + message + "\r\n";
  WriteOutFullBuffers(state);
  return true;
}

void CloseTrace(RunState& state) {
  if (!state.TraceOn || state.TraceFile < 0) return;
  std::string rest;
  rest.swap(state.TraceBuffer);
  intptr_t file = state.TraceFile;
  state.TraceFile = -1;
  if (!rest.empty()) WriteFileBytes(file, rest);
  CloseFile(file);
}

void SalvageTrace(RunState& state) {
  try {
    CloseTrace(state);
  } catch (...) {
    // The failure being reported already is the one that counts.
  }
}
