// The process runner the end-to-end tests judge the sensor by: a lost byte,
// a swapped stream or a wrong status here would pass or fail them wrongly.
#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>

#include "support/process.h"

namespace {

TEST(plcsim_support, RunProcessKeepsBothStreamsWholeAndTheStatus) {
  // Far more than a pipe holds, on both streams, so a runner that drains one
  // stream before the other deadlocks instead of passing.
  const ProcessResult run = RunProcess(
      "/bin/sh",
      {"-c", "head -c 300000 /dev/zero | tr '\\0' o; head -c 200000 /dev/zero >&2; exit 3"}, "");
  EXPECT_EQ(run.ExitStatus, 3);
  EXPECT_EQ(run.Stdout, std::string(300000, 'o'));
  EXPECT_EQ(run.Stderr, std::string(200000, '\0'));
  EXPECT_GE(RunProcess("/bin/sh", {"-c", "sleep 0.2"}, "").Seconds, 0.2);

  EXPECT_EQ(RunProcess("/bin/sh", {"-c", "kill -TERM $$"}, "").ExitStatus, -15);
  EXPECT_THROW(RunProcess("/nonexistent/program", {}, ""), std::runtime_error);
}

TEST(plcsim_support, RunProcessRunsInTheWorkingDirectoryWithFilesByteForByte) {
  const std::string dir = MakeTempDir();
  const std::string bytes("line 1\r\nline 2\r\n\0\xff", 18);
  WriteFile(dir + "/data", bytes);
  EXPECT_EQ(ReadFile(dir + "/data"), bytes);

  const ProcessResult run = RunProcess("/bin/sh", {"-c", "pwd; cat data"}, dir);
  EXPECT_EQ(run.ExitStatus, 0) << run.Stderr;
  EXPECT_EQ(run.Stdout, std::filesystem::canonical(dir).string() + "\n" + bytes);
  EXPECT_THROW(RunProcess("/bin/true", {}, dir + "/missing"), std::runtime_error);
  std::filesystem::remove_all(dir);
}

}  // namespace
