#include "support/sensor.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <stdexcept>

SensorCommandLine SensorCommand() {
  const char* setting = std::getenv("VANTREL_SENSOR");
  std::istringstream words(setting == nullptr ? "" : setting);
  SensorCommandLine command;
  std::string word;
  if (!(words >> command.Program)) return {std::string(VANTREL_BIN_DIR) + "/vantrel", {}};
  while (words >> word) command.LeadingArgs.push_back(word);
  return command;
}

bool SensorRunsUnderWine() {
  const std::string program = SensorCommand().Program;
  const std::string name = program.substr(program.find_last_of('/') + 1);
  return name.rfind("wine", 0) == 0;
}

std::string HostPath(const std::string& posixPath) {
  if (!SensorRunsUnderWine()) return posixPath;
  std::string path = "Z:" + posixPath;
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  return path;
}

ProcessResult RunSensorProcess(const std::vector<std::string>& parameters,
                               const std::string& workingDir, double timeoutSeconds) {
  SensorCommandLine command = SensorCommand();
  std::vector<std::string> args = command.LeadingArgs;
  args.insert(args.end(), parameters.begin(), parameters.end());
  return RunProcess(command.Program, args, workingDir, timeoutSeconds);
}

std::string WinePrefix() {
  const char* prefix = std::getenv("WINEPREFIX");
  if (prefix != nullptr && prefix[0] != '\0') return prefix;
  const char* home = std::getenv("HOME");
  return std::string(home == nullptr ? "" : home) + "/.wine";
}

PrtgPathFileLock::PrtgPathFileLock() {
  if (!SensorRunsUnderWine()) return;
  // The drive's folder itself carries the lock, so nothing appears on C:.
  const std::string driveC = WinePrefix() + "/drive_c";
  fd_ = open(driveC.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd_ < 0) throw std::runtime_error("cannot open " + driveC + ": " + strerror(errno));
  while (flock(fd_, LOCK_EX) != 0) {
    if (errno != EINTR) {
      const int error = errno;
      close(fd_);
      throw std::runtime_error("cannot lock " + driveC + ": " + strerror(error));
    }
  }
}

PrtgPathFileLock::~PrtgPathFileLock() {
  if (fd_ >= 0) close(fd_);
}
