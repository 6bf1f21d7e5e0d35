// Starting and reaping child processes, shared by the process runner and the
// simulated PLC starter.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

// Starts `program` (a path, or a name looked up on PATH) with `args`, in
// `workingDir` ("" keeps ours), standard input reading /dev/null, standard
// output and error going to the given descriptors (-1 keeps ours). Throws
// std::runtime_error, with the reason, when the program cannot be started.
pid_t SpawnChild(const std::string& program, const std::vector<std::string>& args,
                 const std::string& workingDir, int stdoutFd, int stderrFd);

// Waits for the child to end: its exit code, or the negated number of the
// signal that ended it.
int WaitChild(pid_t pid);
