// The hostile-PLC fuzz run: the real sensor against a simulated PLC that
// changes one reply per connection, seed after seed. A run fails on a crash,
// a sanitizer report, a hang, or a counter shown with a value the PLC never
// sent for it while no error line says the read failed.
//
// Which seeds, and for how long, comes from the environment, so the same
// binary serves a short fixed run in the test suite and scripts/fuzz.sh's
// long one:
//   VANTREL_HOSTILE_FIRST_SEED  first seed (default 1)
//   VANTREL_HOSTILE_STRIDE      step from one seed to the next (default 1)
//   VANTREL_HOSTILE_SEEDS       how many seeds at most (default 20)
//   VANTREL_HOSTILE_SECONDS     stop starting seeds after this long (default none)
//   VANTREL_HOSTILE_HOST        N of the simulator's address 127.0.0.N (default 250)
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <random>
#include <regex>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "plcsim_faults.h"
#include "support/plc_simulator.h"
#include "support/process.h"
#include "support/sensor.h"

namespace {

// A hang is a failure of its own; this is well past the slowest honest run
// (two connects of 3 s receive timeout each, the retry pause, a read).
constexpr double kHangSeconds = 40.0;

long long Setting(const char* name, long long fallback) {
  const char* text = std::getenv(name);
  if (text == nullptr || text[0] == '\0') return fallback;
  return std::stoll(text);
}

// What the PLC holds: a value per counter that no other counter near it has
// and that is never 0, so a counter read from the wrong place shows.
std::uint16_t HeldValue(long long counter) {
  return static_cast<std::uint16_t>((counter * 251 + 17) % 65535 + 1);
}

struct Scenario {
  bool Logo = false;
  int Start = 0;
  int Count = 0;
  int Pdu = 0;
};

Scenario ScenarioOf(long long seed) {
  std::mt19937 random(static_cast<std::uint32_t>(seed));
  auto below = [&random](int bound) {
    return std::uniform_int_distribution<int>(0, bound - 1)(random);
  };
  Scenario scenario;
  scenario.Logo = below(3) == 0;
  scenario.Start = below(300);
  const int counts[] = {1, 2, 8, 50, 111, 112, 127};
  scenario.Count = counts[below(7)];
  const int pdus[] = {240, 480, 960};
  scenario.Pdu = pdus[below(3)];
  return scenario;
}

std::string ProfileOf(const Scenario& scenario, const std::string& address) {
  std::string profile = "IP-Addr....: " + address + "\r\nSPS-Rack...: 0\r\nSPS-Slot...: 2\r\n";
  if (scenario.Logo)
    profile += "SPS-Type...: LOGO!\r\nSPS-Local..: 10.00\r\nSPS-Remote.: 20.00\r\n";
  return profile + "Description: Hostile\r\n";
}

// The values each counter may show: what the PLC holds, 0 for a counter a
// short reply left out, and whatever a changed read reply carried for it.
std::map<long long, std::set<long long>> AllowedValues(const Scenario& scenario,
                                                       const std::string& plcLog) {
  std::map<long long, std::set<long long>> allowed;
  for (long long k = scenario.Start; k < scenario.Start + scenario.Count; ++k) {
    allowed[k] = {HeldValue(k), 0};
  }
  static const std::regex sent("sent Z([0-9]+)=([0-9]+)");
  for (auto match = std::sregex_iterator(plcLog.begin(), plcLog.end(), sent);
       match != std::sregex_iterator(); ++match) {
    allowed[std::stoll((*match)[1])].insert(std::stoll((*match)[2]));
  }
  return allowed;
}

// Empty when the output is sound, otherwise what is wrong with it.
std::string JudgeOutput(const Scenario& scenario, const std::string& out,
                        const std::string& plcLog) {
  if (out.empty()) return "nothing on standard output";
  if (out.size() < 2 || out.compare(out.size() - 2, 2, "\r\n") != 0) return "last line unended";
  if (out.find("# Error: ") != std::string::npos) return "";
  const std::map<long long, std::set<long long>> allowed = AllowedValues(scenario, plcLog);
  static const std::regex channel("ConText\\.Z([0-9]+)__ ([0-9]+), ");
  int channels = 0;
  for (auto match = std::sregex_iterator(out.begin(), out.end(), channel);
       match != std::sregex_iterator(); ++match) {
    ++channels;
    const long long counter = std::stoll((*match)[1]);
    const long long value = std::stoll((*match)[2]);
    const auto values = allowed.find(counter);
    if (values == allowed.end()) return "Z" + std::to_string(counter) + " lies outside the window";
    if (values->second.count(value) == 0) {
      return "Z" + std::to_string(counter) + " shows " + std::to_string(value) +
             ", which the PLC never sent for it (it holds " + std::to_string(HeldValue(counter)) +
             ")";
    }
  }
  if (channels != scenario.Count) {
    return std::to_string(channels) + " counters without an error line, not " +
           std::to_string(scenario.Count);
  }
  return "";
}

TEST(HostilePlc, NeverShowsACounterItDidNotSend) {
  const long long firstSeed = Setting("VANTREL_HOSTILE_FIRST_SEED", 1);
  const long long stride = Setting("VANTREL_HOSTILE_STRIDE", 1);
  const long long seeds = Setting("VANTREL_HOSTILE_SEEDS", 20);
  const long long seconds = Setting("VANTREL_HOSTILE_SECONDS", 0);
  const std::string address = "127.0.0." + std::to_string(Setting("VANTREL_HOSTILE_HOST", 250));
  const auto began = std::chrono::steady_clock::now();

  const std::string dir = MakeTempDir();
  WriteFile(dir + "/Vantrel.ini", "Output=ConText\r\n");
  std::string values;
  for (long long k = 0; k < 300 + 127; ++k) {
    values += std::to_string(k) + "=" + std::to_string(HeldValue(k)) + "\n";
  }
  WriteFile(dir + "/values", values);

  long long runs = 0;
  long long failures = 0;
  long long mutated = 0;
  long long reportedErrors = 0;
  for (long long i = 0; i < seeds; ++i) {
    if (seconds > 0 && std::chrono::steady_clock::now() - began > std::chrono::seconds(seconds))
      break;
    const long long seed = firstSeed + i * stride;
    const Scenario scenario = ScenarioOf(seed);
    WriteFile(dir + "/Line1.Prf", ProfileOf(scenario, address));
    const std::string plcLogPath = dir + "/plcsim.log";
    const int plcLog = open(plcLogPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(plcLog, 0);
    // The trace keyword, so the trace is written too and no closing pause
    // slows the run.
    const std::vector<std::string> parameters{
        "Line1.Prf",
        "Strt=" + std::to_string(scenario.Start) + ",No=" + std::to_string(scenario.Count),
        "Profiler.Prf"};
    ProcessResult result{};
    std::string failure;
    // A simulator that does not stop cleanly (a sanitizer report of its own)
    // is reported by the stop itself; the seed and its log belong with it.
    const int partsBefore =
        ::testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count();
    {
      ScopedSimulatedPlc plc(address,
                             {"--values", dir + "/values", "--pdu", std::to_string(scenario.Pdu),
                              plcsim::kMutate, std::to_string(seed)},
                             plcLog);
      try {
        result = RunSensorProcess(parameters, dir, kHangSeconds);
      } catch (const std::runtime_error& error) {
        failure = error.what();
      }
    }
    close(plcLog);
    const std::string log = ReadFile(plcLogPath);
    if (failure.empty() &&
        ::testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count() !=
            partsBefore) {
      failure = "the simulated PLC failed";
    }
    ++runs;
    if (log.find("plcsim: mutate:") != std::string::npos) ++mutated;
    if (failure.empty() && result.ExitStatus != 0) {
      failure = "exit status " + std::to_string(result.ExitStatus);
    }
    if (failure.empty() && !result.Stderr.empty()) failure = "standard error is not empty";
    if (failure.empty()) failure = JudgeOutput(scenario, result.Stdout, log);
    if (result.Stdout.find("# Error: ") != std::string::npos) ++reportedErrors;
    if (!failure.empty()) {
      ++failures;
      ADD_FAILURE() << "seed " << seed << " (" << (scenario.Logo ? "LOGO!" : "S7")
                    << ", Strt=" << scenario.Start << ",No=" << scenario.Count << ", PDU "
                    << scenario.Pdu << "): " << failure << "\nstandard output:\n"
                    << result.Stdout << "standard error:\n"
                    << result.Stderr << "plcsim:\n"
                    << log;
    }
  }
  std::cout << "hostile PLC: " << runs << " runs from seed " << firstSeed << " step " << stride
            << ", " << mutated << " with a changed reply, " << reportedErrors
            << " reported an error, " << failures << " failed\n";
  EXPECT_GT(runs, 0);
  std::filesystem::remove_all(dir);
}

}  // namespace
