#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "plc/plc_connection.h"
#include "report/captured_output.h"
#include "report/trace_log.h"

namespace {

struct CheckCase {
  int code;
  const char* subject;
  bool accepted;
  const char* trace;   // the message after the time stamp
  const char* output;  // in the ConText form
};

TEST(CheckResult, TracesEveryCodeAndReportsFailures) {
  const CheckCase cases[] = {
      {0, " Unit Connection ", true, "SPS  Unit Connection : OK", ""},
      {-5, " Z-Read ", false, "SPS Z-Read --> SPS Library Error (-1)",
       "# Error: Z-Read: SPS Library Error (-1)\r\n"},
      {-1, "Unit Connection", false, "SPS Unit Connection --> SPS Library Error (-1)",
       "# Error: Unit Connection: SPS Library Error (-1)\r\n"},
      {0x6F, "Unit Connection", false, "SPS Unit Connection --> SPS TCP : Connection refused",
       "# Error: Unit Connection: SPS TCP : Connection refused\r\n"},
      // The library's text begins with a blank here; it is trimmed.
      {0x000A006E, "Unit Connection", false,
       "SPS Unit Connection --> SPS ISO : An error occurred during recv TCP : Connection timed out",
       "# Error: Unit Connection: SPS ISO : An error occurred during recv TCP : Connection timed "
       "out\r\n"},
  };
  for (const CheckCase& c : cases) {
    SCOPED_TRACE(c.subject);
    char directory[] = "/tmp/vantrel-check-XXXXXX";
    ASSERT_NE(mkdtemp(directory), nullptr);
    RunState state;
    state.Flavour = OutputFlavour::ConText;
    state.StartingPath = directory;
    state.ParamLine = "Profiler.Prf";
    ASSERT_TRUE(OpenTrace(state));
    bool accepted = false;
    std::string output = CapturedOutput([&] { accepted = CheckResult(state, c.code, c.subject); });
    CloseTrace(state);

    EXPECT_EQ(accepted, c.accepted);
    EXPECT_EQ(state.ErrorReported, !c.accepted);
    EXPECT_EQ(output, c.output);
    FILE* file = std::fopen((std::string(directory) + "/Profiler.Trc").c_str(), "rb");
    ASSERT_NE(file, nullptr);
    char buffer[512] = {};
    size_t length = std::fread(buffer, 1, sizeof buffer - 1, file);
    std::fclose(file);
    std::string trace(buffer, length);
    ASSERT_GE(trace.size(), 9u);
    EXPECT_EQ(trace.substr(9), std::string(c.trace) + "\r\n");
  }
}

}  // namespace
