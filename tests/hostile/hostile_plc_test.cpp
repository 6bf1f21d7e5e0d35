// The hostile-PLC fuzz run: the real sensor run, the check of that run and
// the discovery against a simulated PLC that changes one reply per
// connection, seed after seed. A command fails on a crash, a sanitizer
// report, a hang, or a counter or value shown with a value the PLC never
// sent for it (a 0 it did not send included) while no error says the read
// failed.
//
// Which seeds, and for how long, comes from the environment, so the same
// binary serves a short fixed run in the test suite and scripts/fuzz.sh's
// long one:
//   VANTREL_HOSTILE_FIRST_SEED  first seed (default 1)
//   VANTREL_HOSTILE_STRIDE      step from one seed to the next (default 1)
//   VANTREL_HOSTILE_SEEDS       how many seeds at most (default 20)
//   VANTREL_HOSTILE_SECONDS     stop starting seeds after this long (default none)
//   VANTREL_HOSTILE_HOST        N of the simulator's address 127.0.0.N (default 250)
//   VANTREL_HOSTILE_COMMANDS    which commands each seed runs, of "run check
//                               discover" (default all three)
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

#include "plc/value_decoding.h"
#include "plcsim_faults.h"
#include "profile/value_line.h"
#include "support/plc_simulator.h"
#include "support/process.h"
#include "support/sensor.h"

namespace {

// A hang is a failure of its own; each bound is well past the slowest honest
// command against a link that times out: the run's two connects of 3 s
// receive timeout each, the retry pause and a read; the check adds its port
// test and three identity requests; the discovery tries eight ways, each of
// which may meet a link that answers nothing more (2 s per request).
constexpr double kRunHangSeconds = 40.0;
constexpr double kCheckHangSeconds = 60.0;
constexpr double kDiscoverHangSeconds = 180.0;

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

// A value line of a scenario: its address, and the type it is read as.
struct ScenarioValue {
  std::string Address;
  std::string Type;
};

struct Scenario {
  bool Logo = false;
  int Start = 0;
  int Count = 0;
  int Pdu = 0;
  // An S7-1200: no counter area, rack 0 slot 1.
  bool S7_1200 = false;
  // The command line names the counter window; without value lines always.
  bool Window = true;
  std::vector<ScenarioValue> Values;
};

// The memory the simulator holds for value lines: 64 bytes each of data
// blocks 1 to 3 (a LOGO!'s V memory is block 1), markers, inputs, outputs.
constexpr int kHeldBytes = 64;
const char* const kHeldAreas[] = {"DB1.DBB", "DB2.DBB", "DB3.DBB", "MB", "IB", "QB"};

// Both digits decimal: every word spells a BCD count and no Real is NaN or
// infinite, so an error always comes from the link, never from the values.
std::uint8_t HeldByte(size_t area, int byte) {
  const size_t b = static_cast<size_t>(byte);
  return static_cast<std::uint8_t>(((area * 7 + b * 3 + 1) % 10) << 4 |
                                   (area * 3 + b * 7 + 5) % 10);
}

// A value line at random: a bit, byte, word or double word of one of the
// held areas, read as a type that fits it.
ScenarioValue RandomValue(std::mt19937& random, bool logo) {
  auto below = [&random](int bound) {
    return std::uniform_int_distribution<int>(0, bound - 1)(random);
  };
  const char* const widths = "XBWD";
  const char width = widths[below(4)];
  const int byte = below(kHeldBytes - 4);
  std::string area;
  if (logo) {
    area = below(2) == 0 ? "V" : "DB1.DB";
  } else {
    const char* const areas[] = {"DB1.DB", "DB2.DB", "DB3.DB", "M", "I", "Q"};
    area = areas[below(6)];
  }
  ScenarioValue value;
  const bool dataBlock = area.rfind("DB", 0) == 0;
  if (width == 'X') {
    value.Address =
        area + (dataBlock ? "X" : "") + std::to_string(byte) + "." + std::to_string(below(8));
    value.Type = "Bool";
    return value;
  }
  value.Address = area + width + std::to_string(byte);
  const char* const byteTypes[] = {"", "Byte"};
  const char* const wordTypes[] = {"", "Word", "Int", "Bcd"};
  const char* const doubleTypes[] = {"", "DWord", "DInt", "Real"};
  if (width == 'B') value.Type = byteTypes[below(2)];
  if (width == 'W') value.Type = wordTypes[below(4)];
  if (width == 'D') value.Type = doubleTypes[below(4)];
  return value;
}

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
  // A third counters alone, as before value lines; a third values alone on
  // an S7-1200 (a LOGO!'s V memory instead, where the seed chose a LOGO!);
  // a third both.
  const int kind = below(3);
  if (kind == 0) return scenario;
  const int valueCounts[] = {1, 3, 8, 20, 25, 60, 127};
  const int values = valueCounts[below(7)];
  for (int i = 0; i < values; ++i) scenario.Values.push_back(RandomValue(random, scenario.Logo));
  scenario.Window = kind == 2;
  scenario.S7_1200 = kind == 1 && !scenario.Logo;
  return scenario;
}

std::string ProfileOf(const Scenario& scenario, const std::string& address) {
  std::string profile = "IP-Addr....: " + address +
                        "\r\nSPS-Rack...: 0\r\nSPS-Slot...: " + (scenario.S7_1200 ? "1" : "2") +
                        "\r\n";
  if (scenario.Logo)
    profile += "SPS-Type...: LOGO!\r\nSPS-Local..: 10.00\r\nSPS-Remote.: 20.00\r\n";
  profile += "Description: Hostile\r\n";
  // Named by their place, so a channel tells which line it shows.
  for (size_t i = 0; i < scenario.Values.size(); ++i) {
    profile += "* " + scenario.Values[i].Address + ": v" + std::to_string(i) + ";;" +
               scenario.Values[i].Type + "\r\n";
  }
  return profile;
}

// The value texts each value line may show: its held bytes decoded, and the
// bytes of any changed read reply whose item covers it ("sent DB2.DBB8=0A0B"
// in the simulator's log), decoded by the sensor's own rules. The simulator
// names no bytes of a reply whose S7 header makes it no reply (a protocol id
// other than 32, a PDU type other than 03): what such a message carries was
// never sent as data, and a value shown from it is a false one.
std::map<size_t, std::set<std::string>> AllowedValueTexts(const Scenario& scenario,
                                                          const std::string& plcLog) {
  std::map<std::string, std::vector<std::uint8_t>> held;
  for (size_t area = 0; area < std::size(kHeldAreas); ++area) {
    for (int byte = 0; byte < kHeldBytes; ++byte) {
      held[kHeldAreas[area]].push_back(HeldByte(area, byte));
    }
  }
  struct Sent {
    std::string Area;
    int Start;
    std::vector<std::uint8_t> Bytes;
  };
  std::vector<Sent> sent;
  static const std::regex item("sent ((?:DB[0-9]+\\.DBB)|MB|IB|QB)([0-9]+)=([0-9A-F]*)");
  for (auto match = std::sregex_iterator(plcLog.begin(), plcLog.end(), item);
       match != std::sregex_iterator(); ++match) {
    Sent one{(*match)[1], std::stoi((*match)[2]), {}};
    const std::string hex = (*match)[3];
    for (size_t i = 0; i + 1 < hex.size(); i += 2) {
      one.Bytes.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    }
    sent.push_back(one);
  }
  std::map<size_t, std::set<std::string>> allowed;
  for (size_t i = 0; i < scenario.Values.size(); ++i) {
    ValueLine value;
    value.Text = "* " + scenario.Values[i].Address + ": v;;" + scenario.Values[i].Type;
    if (!ParseValueLine(value, scenario.Logo).empty()) continue;
    const std::string area =
        value.Area == ValueArea::DataBlock
            ? "DB" + std::to_string(value.Block) + ".DBB"
            : (value.Area == ValueArea::Marker ? "MB"
                                               : (value.Area == ValueArea::Input ? "IB" : "QB"));
    const DecodedValue own = DecodeValue(value, held[area].data() + value.Byte);
    allowed[i].insert(own.Text);
    for (const Sent& one : sent) {
      if (one.Area != area || one.Start > value.Byte ||
          one.Start + static_cast<int>(one.Bytes.size()) < value.Byte + value.Width) {
        continue;
      }
      allowed[i].insert(DecodeValue(value, one.Bytes.data() + (value.Byte - one.Start)).Text);
    }
  }
  return allowed;
}

// Every value channel the output shows, judged against what the PLC holds or
// sent; empty when each is sound. `shown` counts them.
std::string JudgeShownValueTexts(const std::string& out, const Scenario& scenario,
                                 const std::string& plcLog, int& shown) {
  shown = 0;
  if (scenario.Values.empty()) return "";
  static const std::regex channel("ConText\\.[A-Z0-9.]+__v([0-9]+) ([-0-9.]+), ");
  const auto allowed = AllowedValueTexts(scenario, plcLog);
  for (auto match = std::sregex_iterator(out.begin(), out.end(), channel);
       match != std::sregex_iterator(); ++match) {
    ++shown;
    const size_t index = std::stoul((*match)[1]);
    const auto texts = allowed.find(index);
    if (texts == allowed.end() || texts->second.count((*match)[2]) == 0) {
      return "false value: " +
             (index < scenario.Values.size() ? scenario.Values[index].Address : "v?") + " shows " +
             (*match)[2].str() + ", which the PLC never sent for it";
    }
  }
  return "";
}

int CountersShown(const Scenario& scenario) {
  return scenario.Values.empty() || scenario.Window ? scenario.Count : 0;
}

// The values each counter may show: what the PLC holds, and whatever a
// changed read reply carried for it where the client takes it from, if its
// header makes it a reply (as above). A 0 is no exception: a counter a
// reply left out has no value to show.
std::map<long long, std::set<long long>> AllowedValues(long long start, long long count,
                                                       const std::string& plcLog) {
  std::map<long long, std::set<long long>> allowed;
  for (long long k = start; k < start + count; ++k) allowed[k] = {HeldValue(k)};
  static const std::regex sent("sent Z([0-9]+)=([0-9]+)");
  for (auto match = std::sregex_iterator(plcLog.begin(), plcLog.end(), sent);
       match != std::sregex_iterator(); ++match) {
    allowed[std::stoll((*match)[1])].insert(std::stoll((*match)[2]));
  }
  return allowed;
}

// Every match of `pattern` in `out` as counter and value, the value read in
// `base`; empty when each is one the PLC may have sent, otherwise what is
// wrong. `shown` counts the matches.
std::string JudgeShownValues(const std::string& out, const std::regex& pattern, int base,
                             const std::map<long long, std::set<long long>>& allowed, int& shown) {
  shown = 0;
  for (auto match = std::sregex_iterator(out.begin(), out.end(), pattern);
       match != std::sregex_iterator(); ++match) {
    ++shown;
    const long long counter = std::stoll((*match)[1]);
    const long long value = std::stoll((*match)[2], nullptr, base);
    const auto values = allowed.find(counter);
    if (values == allowed.end()) return "Z" + std::to_string(counter) + " lies outside the window";
    if (values->second.count(value) == 0) {
      return "false value: Z" + std::to_string(counter) + " shows " + std::to_string(value) +
             ", which the PLC never sent for it (it holds " + std::to_string(HeldValue(counter)) +
             ")";
    }
  }
  return "";
}

const std::regex& ChannelLine() {
  static const std::regex channel("ConText\\.Z([0-9]+)__ ([0-9]+), ");
  return channel;
}

std::string CountMismatch(int shown, int count) {
  return "false value: " + std::to_string(shown) + " counters shown without an error, not " +
         std::to_string(count);
}

// Empty when the run's output is sound, otherwise what is wrong with it.
std::string JudgeRun(const Scenario& scenario, const ProcessResult& result,
                     const std::string& plcLog) {
  const std::string& out = result.Stdout;
  if (result.ExitStatus != 0) return "exit status " + std::to_string(result.ExitStatus);
  if (out.empty()) return "nothing on standard output";
  if (out.size() < 2 || out.compare(out.size() - 2, 2, "\r\n") != 0) return "last line unended";
  if (out.find("# Error: ") != std::string::npos) return "";
  int shown = 0;
  std::string wrong = JudgeShownValues(
      out, ChannelLine(), 10, AllowedValues(scenario.Start, scenario.Count, plcLog), shown);
  if (!wrong.empty()) return wrong;
  if (shown != CountersShown(scenario)) return CountMismatch(shown, CountersShown(scenario));
  int values = 0;
  wrong = JudgeShownValueTexts(out, scenario, plcLog, values);
  if (!wrong.empty()) return wrong;
  return values == static_cast<int>(scenario.Values.size())
             ? ""
             : "false value: " + std::to_string(values) + " values shown without an error, not " +
                   std::to_string(scenario.Values.size());
}

// The check shows the counters twice: as the host receives them and as
// words; both must hold what the PLC sent, and a check that calls the run
// good must show the whole window.
std::string JudgeCheck(const Scenario& scenario, const ProcessResult& result,
                       const std::string& plcLog) {
  if (result.ExitStatus != 0 && result.ExitStatus != 1) {
    return "exit status " + std::to_string(result.ExitStatus);
  }
  const auto allowed = AllowedValues(scenario.Start, scenario.Count, plcLog);
  static const std::regex word("\n  Z([0-9]+)[^\r\n:]*: ([0-9A-F]{4}) = Int");
  int channels = 0;
  int words = 0;
  int values = 0;
  std::string wrong = JudgeShownValues(result.Stdout, ChannelLine(), 10, allowed, channels);
  if (wrong.empty()) wrong = JudgeShownValues(result.Stdout, word, 16, allowed, words);
  if (wrong.empty()) wrong = JudgeShownValueTexts(result.Stdout, scenario, plcLog, values);
  if (!wrong.empty()) return wrong;
  const bool good =
      result.Stdout.find("Result: the sensor run reports its ") != std::string::npos;
  if (good != (result.ExitStatus == 0)) return "the result line and the exit status disagree";
  if (good && channels != CountersShown(scenario)) {
    return CountMismatch(channels, CountersShown(scenario));
  }
  if (good && words != CountersShown(scenario))
    return CountMismatch(words, CountersShown(scenario));
  if (good && values != static_cast<int>(scenario.Values.size())) {
    return "false value: " + std::to_string(values) + " values shown by a good check, not " +
           std::to_string(scenario.Values.size());
  }
  return "";
}

// The discovery reads Z0 on each way that connects.
std::string JudgeDiscovery(const ProcessResult& result, const std::string& plcLog) {
  if (result.ExitStatus != 0 && result.ExitStatus != 1) {
    return "exit status " + std::to_string(result.ExitStatus);
  }
  static const std::regex holds("Z([0-9]+) holds ([0-9A-F]{4})\\)");
  int shown = 0;
  return JudgeShownValues(result.Stdout, holds, 16, AllowedValues(0, 1, plcLog), shown);
}

struct Command {
  std::string Name;
  double HangSeconds = 0;
};

const Command kCommands[] = {
    {"run", kRunHangSeconds}, {"check", kCheckHangSeconds}, {"discover", kDiscoverHangSeconds}};

std::vector<std::string> ArgumentsOf(const std::string& command, const Scenario& scenario,
                                     const std::string& address) {
  if (command == "discover") return {"--discover", address};
  // The trace keyword, so the trace is written too and no closing pause
  // slows the run.
  std::vector<std::string> arguments{"Line1.Prf"};
  if (scenario.Window) {
    arguments.push_back("Strt=" + std::to_string(scenario.Start) +
                        ",No=" + std::to_string(scenario.Count));
  }
  arguments.push_back("Profiler.Prf");
  if (command == "check") arguments.insert(arguments.begin(), "--check");
  return arguments;
}

std::string JudgeCommand(const std::string& command, const Scenario& scenario,
                         const ProcessResult& result, const std::string& plcLog) {
  if (command == "run") return JudgeRun(scenario, result, plcLog);
  if (command == "check") return JudgeCheck(scenario, result, plcLog);
  return JudgeDiscovery(result, plcLog);
}

// The first word of a failure names its kind for the figures.
std::string KindOf(const std::string& failure) {
  if (failure.find("still ran after") != std::string::npos) return "hang";
  if (failure.rfind("sanitizer", 0) == 0) return "sanitizer";
  if (failure.rfind("false value", 0) == 0) return "false value";
  if (failure.rfind("exit status -", 0) == 0) return "signal";
  return "other";
}

std::string StderrFailure(const std::string& err) {
  if (err.empty()) return "";
  if (err.find("Sanitizer") != std::string::npos ||
      err.find("runtime error:") != std::string::npos) {
    return "sanitizer report on standard error";
  }
  return "standard error is not empty";
}

// What plcsim changed, on one line for the figures.
std::string MutationsIn(const std::string& plcLog) {
  static const std::regex mutate("plcsim: mutate: ([^\n]*)");
  std::string all;
  for (auto match = std::sregex_iterator(plcLog.begin(), plcLog.end(), mutate);
       match != std::sregex_iterator(); ++match) {
    all += (all.empty() ? "" : "; ") + (*match)[1].str();
  }
  return all.size() > 400 ? all.substr(0, 400) + "..." : all;
}

struct Figures {
  long long Runs = 0;
  long long Counters = 0;
  long long Errors = 0;
  std::map<std::string, long long> Failures;
};

TEST(HostilePlc, NeverShowsACounterItDidNotSend) {
  const long long firstSeed = Setting("VANTREL_HOSTILE_FIRST_SEED", 1);
  const long long stride = Setting("VANTREL_HOSTILE_STRIDE", 1);
  const long long seeds = Setting("VANTREL_HOSTILE_SEEDS", 20);
  const long long seconds = Setting("VANTREL_HOSTILE_SECONDS", 0);
  const std::string address = "127.0.0." + std::to_string(Setting("VANTREL_HOSTILE_HOST", 250));
  const char* chosen = std::getenv("VANTREL_HOSTILE_COMMANDS");
  const std::string commands =
      chosen != nullptr && chosen[0] != '\0' ? chosen : "run check discover";
  const auto began = std::chrono::steady_clock::now();

  const std::string dir = MakeTempDir();
  WriteFile(dir + "/Vantrel.ini", "Output=ConText\r\n");
  std::string values;
  for (long long k = 0; k < 300 + 127; ++k) {
    values += std::to_string(k) + "=" + std::to_string(HeldValue(k)) + "\n";
  }
  for (size_t area = 0; area < std::size(kHeldAreas); ++area) {
    for (int byte = 0; byte < kHeldBytes; ++byte) {
      values += std::string(kHeldAreas[area]) + std::to_string(byte) + "=" +
                std::to_string(HeldByte(area, byte)) + "\n";
    }
  }
  WriteFile(dir + "/values", values);

  std::map<std::string, Figures> figures;
  std::vector<std::string> failed;
  long long seedsRun = 0;
  for (long long i = 0; i < seeds; ++i) {
    if (seconds > 0 && std::chrono::steady_clock::now() - began > std::chrono::seconds(seconds))
      break;
    const long long seed = firstSeed + i * stride;
    const Scenario scenario = ScenarioOf(seed);
    WriteFile(dir + "/Line1.Prf", ProfileOf(scenario, address));
    ++seedsRun;
    for (const Command& command : kCommands) {
      if (commands.find(command.Name) == std::string::npos) continue;
      const std::string plcLogPath = dir + "/plcsim.log";
      const int plcLog = open(plcLogPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
      ASSERT_GE(plcLog, 0);
      ProcessResult result{};
      std::string failure;
      // A simulator that does not stop cleanly (a sanitizer report of its
      // own) is reported by the stop itself; the seed and its log belong
      // with it.
      const int partsBefore =
          ::testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count();
      {
        // Each command meets its own simulator, so the seed changes the same
        // replies whichever commands run.
        std::vector<std::string> options = {"--values",      dir + "/values",
                                            "--pdu",         std::to_string(scenario.Pdu),
                                            plcsim::kMutate, std::to_string(seed)};
        if (scenario.S7_1200) options.insert(options.begin(), {"--cpu", "s7-1200"});
        ScopedSimulatedPlc plc(address, options, plcLog);
        try {
          result = RunSensorProcess(ArgumentsOf(command.Name, scenario, address), dir,
                                    command.HangSeconds);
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
      Figures& tally = figures[command.Name];
      ++tally.Runs;
      if (failure.empty()) failure = StderrFailure(result.Stderr);
      if (failure.empty()) failure = JudgeCommand(command.Name, scenario, result, log);
      const bool error = result.Stdout.find("# Error: ") != std::string::npos ||
                         (command.Name != "run" && result.ExitStatus == 1);
      if (!failure.empty()) {
        ++tally.Failures[KindOf(failure)];
        failed.push_back("seed " + std::to_string(seed) + " " + command.Name + ": " +
                         KindOf(failure) + " (" + MutationsIn(log) + ")");
        ADD_FAILURE() << "seed " << seed << " " << command.Name << " ("
                      << (scenario.Logo ? "LOGO!" : (scenario.S7_1200 ? "S7-1200" : "S7"))
                      << ", Strt=" << scenario.Start << ",No=" << scenario.Count
                      << (scenario.Window ? "" : " not given") << ", " << scenario.Values.size()
                      << " values, PDU " << scenario.Pdu << "): " << failure
                      << "\nstandard output:\n"
                      << result.Stdout << "standard error:\n"
                      << result.Stderr.substr(0, 4000) << "plcsim:\n"
                      << log;
      } else if (error) {
        ++tally.Errors;
      } else {
        ++tally.Counters;
      }
    }
  }
  std::cout << "hostile PLC: " << seedsRun << " seeds from " << firstSeed << " step " << stride
            << " in "
            << std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() -
                                                                began)
                   .count()
            << " s\n";
  long long runs = 0;
  for (const auto& [name, tally] : figures) {
    runs += tally.Runs;
    std::cout << "hostile PLC: " << name << ": " << tally.Runs << " runs, " << tally.Counters
              << " showed counters, " << tally.Errors << " reported an error";
    for (const auto& [kind, count] : tally.Failures) std::cout << ", " << count << " " << kind;
    std::cout << '\n';
  }
  for (const std::string& line : failed) std::cout << "hostile PLC: failed: " << line << '\n';
  EXPECT_GT(runs, 0);
  std::filesystem::remove_all(dir);
}

}  // namespace
