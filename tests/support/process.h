// Running a program to the end and looking at what it left behind: the
// end-to-end tests' view of the sensor.
#pragma once

#include <string>
#include <vector>

struct ProcessResult {
  // The exit code, or the negated number of the signal that ended the process.
  int ExitStatus;
  std::string Stdout;
  std::string Stderr;
  // Wall time from start to end.
  double Seconds;
};

// Runs `program` with `args` in `workingDir` ("" keeps ours), standard input
// reading /dev/null, and collects both output streams whole. A process still
// running after `timeoutSeconds` is killed and reported, so a hung program
// fails its test instead of stalling the suite. Throws std::runtime_error when
// the program cannot be started or had to be killed.
ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& args,
                         const std::string& workingDir, double timeoutSeconds = 60.0);

// A new, empty directory of its own under $TMPDIR (or /tmp).
std::string MakeTempDir();

// Creates or truncates the file and writes exactly `bytes`.
void WriteFile(const std::string& path, const std::string& bytes);

// The file's bytes, unchanged.
std::string ReadFile(const std::string& path);
