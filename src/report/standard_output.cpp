#include "platform/platform.h"
#include "report/result_output.h"

namespace {

constexpr size_t StandardOutputBufferSize = 128;

// A host reads the whole output once the process has ended, so a
// redirected stream is handed on in full buffers; a person at a console
// sees each line as it is complete.
std::string pendingOutput;

// A check run shows what the host would read only at its end, after its own
// explanations, so the host's lines wait here meanwhile.
bool holding = false;
std::string heldOutput;

// Once standard output has failed, what is still pending can never arrive
// either: it is dropped, so that the one failure is reported once.
void HandOn(const std::string& bytes) {
  try {
    WriteStandardOutput(bytes);
  } catch (...) {
    pendingOutput.clear();
    throw;
  }
}

void WriteOutputLineEndedBy(const std::string& line, const char* lineEnd) {
  std::string& target = holding ? heldOutput : pendingOutput;
  // A line end inside a text would hand the host lines of its own making.
  for (char c : line) target += c == '\r' || c == '\n' ? ' ' : c;
  target += lineEnd;
  if (holding) return;
  if (StandardOutputIsTerminal()) {
    FlushStandardOutput();
    return;
  }
  while (pendingOutput.size() >= StandardOutputBufferSize) {
    std::string full = pendingOutput.substr(0, StandardOutputBufferSize);
    pendingOutput.erase(0, StandardOutputBufferSize);
    HandOn(full);
  }
}

}  // namespace

void WriteOutputLine(const std::string& line) { WriteOutputLineEndedBy(line, "\r\n"); }

void WritePluginLine(const std::string& line) { WriteOutputLineEndedBy(line, "\n"); }

void FlushStandardOutput() {
  std::string rest;
  rest.swap(pendingOutput);
  if (!rest.empty()) HandOn(rest);
}

void HoldOutputLines() { holding = true; }

std::string ReleaseHeldOutputLines() {
  holding = false;
  std::string held;
  held.swap(heldOutput);
  return held;
}

void WriteConsoleText(const std::string& text) {
  FlushStandardOutput();
  if (text.empty()) return;
  // A console window would show a profile's letters in its own code page,
  // which is seldom the one the profile was saved in; a pipe or a file gets
  // the bytes, as a host would.
  if (StandardOutputTakesCharacters()) {
    WriteConsoleCharacters(Utf8OfHostText(text));
    return;
  }
  HandOn(text);
}

void WriteConsoleLine(const std::string& line) { WriteConsoleText(line + "\r\n"); }
