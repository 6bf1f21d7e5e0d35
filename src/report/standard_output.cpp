#include "platform/platform.h"
#include "report/result_output.h"

namespace {

constexpr size_t StandardOutputBufferSize = 128;

// A host reads the whole output once the process has ended, so a
// redirected stream is handed on in full buffers; a person at a console
// sees each line as it is complete.
std::string pendingOutput;

}  // namespace

void WriteOutputLine(const std::string& line) {
  pendingOutput += line;
  pendingOutput += "\r\n";
  if (StandardOutputIsTerminal()) {
    FlushStandardOutput();
    return;
  }
  while (pendingOutput.size() >= StandardOutputBufferSize) {
    std::string full = pendingOutput.substr(0, StandardOutputBufferSize);
    pendingOutput.erase(0, StandardOutputBufferSize);
    WriteStandardOutput(full);
  }
}

void FlushStandardOutput() {
  std::string rest;
  rest.swap(pendingOutput);
  if (!rest.empty()) WriteStandardOutput(rest);
}
