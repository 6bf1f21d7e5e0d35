#include "support/private_network.h"

#include <fcntl.h>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "support/child_process.h"
#include "support/process.h"
#include "support/sensor.h"

namespace {

std::runtime_error SystemFailure(const std::string& what) {
  return std::runtime_error(what + ": " + std::strerror(errno));
}

// A new namespace's loopback is down: nothing would reach 127.x.y.z.
void BringLoopbackUp() {
  const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) throw SystemFailure("socket for the loopback");
  ifreq request{};
  std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
  const bool up = ioctl(fd, SIOCGIFFLAGS, &request) == 0 &&
                  (request.ifr_flags |= IFF_UP, ioctl(fd, SIOCSIFFLAGS, &request) == 0);
  const int error = errno;
  close(fd);
  errno = error;
  if (!up) throw SystemFailure("cannot bring the loopback up");
}

// nft lives in /usr/sbin, which a user's PATH may lack.
std::string NftProgram() { return access("/usr/sbin/nft", X_OK) == 0 ? "/usr/sbin/nft" : "nft"; }

// Runs a program with its output discarded and waits for it: a program that
// leaves services behind (Wine's) must hold no pipe a test reads open.
int RunDetached(const std::string& program, const std::vector<std::string>& args) {
  const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (null < 0) throw SystemFailure("cannot open /dev/null");
  pid_t pid;
  try {
    pid = SpawnChild(program, args, "", null, null);
  } catch (...) {
    close(null);
    throw;
  }
  close(null);
  return WaitChild(pid);
}

std::string ParentFolder(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

PrivateNetwork::PrivateNetwork(const std::string& nftRuleset) {
  formerNamespace_ = open("/proc/self/ns/net", O_RDONLY | O_CLOEXEC);
  if (formerNamespace_ < 0) throw SystemFailure("cannot open this network namespace");
  if (unshare(CLONE_NEWNET) != 0) {
    const std::runtime_error failure = SystemFailure(
        "cannot make a network namespace (run as root or inside `unshare -rn`, as "
        "scripts/test.sh does)");
    close(formerNamespace_);
    throw failure;
  }
  try {
    BringLoopbackUp();
    const std::string rules = MakeTempDir() + "/rules.nft";
    WriteFile(rules, nftRuleset);
    const ProcessResult loaded = RunProcess(NftProgram(), {"-f", rules}, "", 30);
    if (loaded.ExitStatus != 0) {
      throw std::runtime_error("nft cannot load the rules (status " +
                               std::to_string(loaded.ExitStatus) + "): " + loaded.Stderr);
    }
  } catch (...) {
    setns(formerNamespace_, CLONE_NEWNET);
    close(formerNamespace_);
    throw;
  }
}

PrivateNetwork::~PrivateNetwork() {
  // The namespace goes once nothing is left in it.
  setns(formerNamespace_, CLONE_NEWNET);
  close(formerNamespace_);
}

std::string ListedNftRules() {
  const ProcessResult listed = RunProcess(NftProgram(), {"list", "ruleset"}, "", 30);
  if (listed.ExitStatus != 0)
    throw std::runtime_error("nft cannot list the rules: " + listed.Stderr);
  return listed.Stdout;
}

PrivateWineServer::PrivateWineServer() {
  if (!SensorRunsUnderWine()) return;
  const char* setting = std::getenv("WINEPREFIX");
  wasSet_ = setting != nullptr;
  if (wasSet_) formerSetting_ = setting;
  const std::string prefix = WinePrefix();

  // Beside the prefix, so that its files can be linked instead of copied
  // (some 700 MB). The server rewrites only the registry files, and those by
  // replacing them, so the prefix itself stays as it was; the registry is
  // copied all the same.
  std::string dir = ParentFolder(prefix) + "/netns-prefix-XXXXXX";
  if (mkdtemp(&dir[0]) == nullptr) throw SystemFailure("cannot make a folder beside " + prefix);
  copyDir_ = dir;
  try {
    const std::string copy = copyDir_ + "/prefix";
    if (RunDetached("cp", {"-al", prefix, copy}) != 0) {
      throw std::runtime_error("cannot link " + prefix + " into " + copy);
    }
    for (const char* registry : {"system.reg", "user.reg", "userdef.reg"}) {
      const std::string original = prefix + "/" + registry;
      if (access(original.c_str(), F_OK) != 0) continue;
      const std::string bytes = ReadFile(original);
      unlink((copy + "/" + registry).c_str());
      WriteFile(copy + "/" + registry, bytes);
    }
    setenv("WINEPREFIX", copy.c_str(), 1);
    pointsAtCopy_ = true;
    // As scripts/wine-env.sh does: a server that stays, booted once.
    if (RunDetached("wineserver", {"-p"}) != 0 || RunDetached("wine", {"cmd", "/c", "exit"}) != 0) {
      throw std::runtime_error("cannot start Wine with the prefix " + copy);
    }
  } catch (...) {
    Stop();
    throw;
  }
}

PrivateWineServer::~PrivateWineServer() { Stop(); }

void PrivateWineServer::Stop() {
  if (copyDir_.empty()) return;
  // Only the copy's server: WINEPREFIX names the prefix whose server -k ends.
  if (pointsAtCopy_) {
    RunDetached("wineserver", {"-k"});
    RunDetached("wineserver", {"-w"});
    if (wasSet_) {
      setenv("WINEPREFIX", formerSetting_.c_str(), 1);
    } else {
      unsetenv("WINEPREFIX");
    }
    pointsAtCopy_ = false;
  }
  RunDetached("rm", {"-rf", copyDir_});
  copyDir_.clear();
}
