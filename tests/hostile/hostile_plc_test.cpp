// The hostile-PLC fuzz run: the real sensor run, the check of that run and
// the discovery against a simulated PLC that changes one reply per
// connection, seed after seed. A command fails on a crash, a sanitizer
// report, a hang, or a counter or value shown with a value the PLC never
// sent for it (a 0 it did not send included) while no error says the read
// failed.
//
// Half the seeds ask for the CPU's state (plcsim reports one mode at random,
// RUN and STOP most often) and half set limits on their counter and value
// lines, bounds near what the PLC holds; those run in the Plugin form, whose
// state and status line are judged too: the worst of the lines' own
// verdicts, reached with the fuzz's own range logic, and the CPU state
// against the one asked. The state comes only from the state list plcsim
// sent (changed or not): a list that is no state list of 20-byte records
// must give an error, never a state, and a sound one of any mode that
// mode's number and verdict.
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

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

// A line's ranges as the profile writes them; empty for none.
struct LineLimits {
  std::string Warn;
  std::string Crit;
};

// A value line of a scenario: its address, and the type it is read as.
struct ScenarioValue {
  std::string Address;
  std::string Type;
  LineLimits Limits;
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
  // Bcd and S5Time lines may stand on words that spell no such value, so
  // the run reports the first of them instead of the values.
  bool BadWords = false;
  // "RUN" or "STOP": the profile's CPU-State line; empty for none.
  std::string StateAsked;
  // plcsim's --run-state (a mode's name or byte) where a state is asked.
  std::string RunState;
  // Counter lines for the window, each "Int" or "Bcd" with its limits; empty
  // without (the counters then stay unnamed, read as Int).
  std::vector<std::string> CounterTypes;
  std::vector<LineLimits> CounterLimits;
  bool Limits = false;

  // Verdicts need the form that carries a state.
  bool Plugin() const { return !StateAsked.empty() || Limits; }
};

// The memory the simulator holds for value lines: 96 bytes each of data
// blocks 1 to 3 (a LOGO!'s V memory is block 1), markers, inputs, outputs.
constexpr int kHeldBytes = 96;
// Below this byte both digits of every byte are decimal, so no Real is NaN
// or infinite; from it on, words of every kind a Bcd or S5Time line may
// meet: signed BCD numbers, S5Times of each time base, a sign or a digit
// that is none. No byte there is 7F or FF either, the start of a NaN.
constexpr int kPatternBytes = 64;
const char* const kHeldAreas[] = {"DB1.DBB", "DB2.DBB", "DB3.DBB", "MB", "IB", "QB"};
constexpr std::uint16_t kWordsOfEveryKind[] = {0x0999, 0xF999, 0x0000, 0xF001, 0x0420, 0xF123,
                                               0x1234, 0x2999, 0x3999, 0xA123, 0x5555, 0xC005,
                                               0x12A4, 0x3F00, 0x0B00, 0xF99A};

std::uint8_t HeldByte(size_t area, int byte) {
  const size_t b = static_cast<size_t>(byte);
  if (byte >= kPatternBytes) {
    const size_t word = (b - kPatternBytes) / 2 + area * 5;
    const std::uint16_t held = kWordsOfEveryKind[word % std::size(kWordsOfEveryKind)];
    return static_cast<std::uint8_t>(b % 2 == 0 ? held >> 8 : held & 0xFF);
  }
  return static_cast<std::uint8_t>(((area * 7 + b * 3 + 1) % 10) << 4 |
                                   (area * 3 + b * 7 + 5) % 10);
}

// The timers the simulator holds: words that each spell an S5Time (a time
// base and three BCD digits), so an error always comes from the link.
constexpr int kHeldTimers = 32;
std::uint16_t HeldTimerWord(int timer) {
  const int count = (timer * 37 + 11) % 1000;
  return static_cast<std::uint16_t>((timer % 4) << 12 | (count / 100) << 8 |
                                    (count / 10 % 10) << 4 | count % 10);
}

// The bytes' number, high byte first.
std::uint64_t Unsigned(const std::uint8_t* bytes, int count) {
  std::uint64_t number = 0;
  for (int i = 0; i < count; ++i) number = number << 8 | bytes[i];
  return number;
}

// A negative number of the width in two's complement, as text; written so
// that the lowest LInt needs no number beyond 64 bits.
std::string SignedText(std::uint64_t number, int bytes) {
  const std::uint64_t signBit = std::uint64_t{1} << (8 * bytes - 1);
  if ((number & signBit) == 0) return std::to_string(number);
  const std::uint64_t mask = bytes == 8 ? ~std::uint64_t{0} : (signBit << 1) - 1;
  return "-" + std::to_string((~number + 1) & mask);
}

// The fewest significant digits that read back as the same number, by
// trying each count in turn, then written without an exponent.
template <typename Floating>
std::string PlainShortest(Floating number, int mostDigits) {
  char text[64];
  for (int digits = 1; digits <= mostDigits; ++digits) {
    std::snprintf(text, sizeof text, "%.*e", digits - 1, static_cast<double>(number));
    if (static_cast<Floating>(std::strtod(text, nullptr)) == number) break;
  }
  const std::string written = text;
  const size_t e = written.find('e');
  const bool negative = written[0] == '-';
  std::string digits;
  for (char c : written.substr(negative ? 1 : 0, e - (negative ? 1 : 0))) {
    if (c != '.') digits += c;
  }
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  const long point = std::stol(written.substr(e + 1)) + 1;
  std::string plain;
  if (point <= 0) {
    plain = "0." + std::string(static_cast<size_t>(-point), '0') + digits;
  } else if (static_cast<size_t>(point) >= digits.size()) {
    plain = digits + std::string(static_cast<size_t>(point) - digits.size(), '0');
  } else {
    plain = digits.substr(0, static_cast<size_t>(point)) + "." +
            digits.substr(static_cast<size_t>(point));
  }
  plain = (negative ? "-" : "") + plain;
  // Hosts get at most 20 places after the point: the exact binary value
  // rounded there, as printf rounds it, without trailing zeros or "-0".
  const size_t dot = plain.find('.');
  if (dot == std::string::npos || plain.size() - dot - 1 <= 20) return plain;
  std::snprintf(text, sizeof text, "%.20f", static_cast<double>(number));
  std::string fixed = text;
  while (fixed.back() == '0') fixed.pop_back();
  if (fixed.back() == '.') fixed.pop_back();
  return fixed == "-0" ? "0" : fixed;
}

// BCD digits, `count` of them from the lowest nibble up; -1 at one above 9.
long long BcdDigits(std::uint64_t bits, int count) {
  long long number = 0;
  for (int shift = 4 * (count - 1); shift >= 0; shift -= 4) {
    const long long digit = static_cast<long long>(bits >> shift & 0xF);
    if (digit > 9) return -1;
    number = number * 10 + digit;
  }
  return number;
}

// The fuzz's own reading of a value line's bytes, apart from the sensor's
// code: the text the host must get, or empty where the bytes spell no value
// of the type. `type` as the line writes it ("" for the width's default).
std::string OwnText(const std::string& written, int width, int bit, const std::uint8_t* bytes) {
  const std::uint64_t number = Unsigned(bytes, std::min(width, 8));
  std::string type = written;
  if (type.empty()) type = bit >= 0 ? "Bool" : width == 1 ? "Byte" : width == 2 ? "Int" : "DInt";
  if (type == "Bool") return std::to_string(bytes[0] >> bit & 1);
  if (type == "Byte" || type == "USInt" || type == "Word" || type == "UInt" || type == "DWord" ||
      type == "UDInt" || type == "ULInt") {
    return std::to_string(number);
  }
  if (type == "SInt" || type == "Int" || type == "DInt" || type == "Time" || type == "LInt") {
    return SignedText(number, width);
  }
  if (type == "Real") {
    const auto bits = static_cast<std::uint32_t>(number);
    float real = 0;
    std::memcpy(&real, &bits, sizeof real);
    return std::isfinite(real) ? PlainShortest(real, 9) : "";
  }
  if (type == "LReal") {
    double real = 0;
    std::memcpy(&real, &number, sizeof real);
    return std::isfinite(real) ? PlainShortest(real, 17) : "";
  }
  if (type == "Bcd") {
    const int digits = width * 2 - 1;
    const std::uint64_t sign = number >> (4 * digits);
    const long long magnitude = BcdDigits(number, digits);
    if ((sign != 0 && sign != 0xF) || magnitude < 0) return "";
    return std::to_string(sign == 0xF ? -magnitude : magnitude);
  }
  if (type == "S5Time") {
    const long long count = BcdDigits(number, 3);
    const long long base[] = {10, 100, 1000, 10000};
    return count < 0 ? "" : std::to_string(count * base[number >> 12 & 0x3]);
  }
  return "";
}

// A value line at random: a bit, byte, word or double word of one of the
// held areas, read as a type that fits it; 8 bytes from a double word for
// the 64-bit types. A Bcd or S5Time line stands on a word of every kind,
// and where the seed allows no bad words, on one its type reads.
ScenarioValue RandomValue(std::mt19937& random, bool logo, bool badWords) {
  auto below = [&random](int bound) {
    return std::uniform_int_distribution<int>(0, bound - 1)(random);
  };
  const char* const widths = "XBWD";
  const char width = widths[below(4)];
  int byte = below(kHeldBytes - 4);
  std::string area;
  size_t areaIndex = 0;
  if (logo) {
    area = below(2) == 0 ? "V" : "DB1.DB";
  } else {
    const char* const areas[] = {"DB1.DB", "DB2.DB", "DB3.DB", "M", "I", "Q"};
    areaIndex = static_cast<size_t>(below(6));
    area = areas[areaIndex];
  }
  ScenarioValue value;
  const bool dataBlock = area.rfind("DB", 0) == 0;
  if (width == 'X') {
    value.Address =
        area + (dataBlock ? "X" : "") + std::to_string(byte) + "." + std::to_string(below(8));
    value.Type = "Bool";
    return value;
  }
  const char* const byteTypes[] = {"", "Byte", "SInt", "USInt"};
  const char* const wordTypes[] = {"", "Word", "Int", "UInt", "Bcd", "S5Time"};
  const char* const doubleTypes[] = {"",     "DWord", "DInt", "UDInt", "Real",
                                     "Time", "Bcd",   "LInt", "ULInt", "LReal"};
  if (width == 'B') value.Type = byteTypes[below(4)];
  if (width == 'W') value.Type = wordTypes[below(6)];
  if (width == 'D') value.Type = doubleTypes[below(10)];
  const int size = width == 'B' ? 1 : width == 'W' ? 2 : 4;
  if (value.Type == "LInt" || value.Type == "ULInt" || value.Type == "LReal") {
    byte = below(kHeldBytes - 8);
  } else if (value.Type == "Bcd" || value.Type == "S5Time") {
    const int slots = (kHeldBytes - kPatternBytes) / size;
    byte = kPatternBytes + size * below(slots);
    for (int tries = 0; !badWords && tries < slots; ++tries) {
      std::uint8_t bytes[4];
      for (int i = 0; i < size; ++i) bytes[i] = HeldByte(areaIndex, byte + i);
      if (!OwnText(value.Type, size, -1, bytes).empty()) break;
      byte = kPatternBytes + (byte - kPatternBytes + size) % (slots * size);
    }
  }
  value.Address = area + width + std::to_string(byte);
  return value;
}

// The PLC, the window and the value lines; the draws of the seeds before
// the CPU's state and the limits, unchanged.
Scenario LinkScenarioOf(long long seed) {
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
  // One seed in four lets Bcd and S5Time lines meet words that are none.
  scenario.BadWords = seed % 4 == 0;
  for (int i = 0; i < values; ++i) {
    scenario.Values.push_back(RandomValue(random, scenario.Logo, scenario.BadWords));
  }
  scenario.Window = kind == 2;
  scenario.S7_1200 = kind == 1 && !scenario.Logo;
  // Timer lines come from a generator of their own, so the draws above stay
  // each seed's own: an S7-300 reads them with the other values, an S7-1200
  // refuses them (seldom, or its seeds would end at the refusal).
  std::mt19937 timerRandom(static_cast<std::uint32_t>(seed * 11 + 5));
  auto timerBelow = [&timerRandom](int bound) {
    return std::uniform_int_distribution<int>(0, bound - 1)(timerRandom);
  };
  if (scenario.Logo || timerBelow(scenario.S7_1200 ? 8 : 2) != 0) return scenario;
  const int timers = 1 + timerBelow(8);
  const char* const timerTypes[] = {"", "S5Time", "Word"};
  for (int i = 0; i < timers && scenario.Values.size() < 127; ++i) {
    ScenarioValue timer;
    timer.Address = "T" + std::to_string(timerBelow(kHeldTimers));
    timer.Type = timerTypes[timerBelow(3)];
    const auto at =
        static_cast<std::ptrdiff_t>(timerBelow(static_cast<int>(scenario.Values.size()) + 1));
    scenario.Values.insert(scenario.Values.begin() + at, timer);
  }
  return scenario;
}

std::string LimitWords(const LineLimits& limits) {
  return (limits.Warn.empty() ? "" : " warn=" + limits.Warn) +
         (limits.Crit.empty() ? "" : " crit=" + limits.Crit);
}

std::string ProfileOf(const Scenario& scenario, const std::string& address) {
  std::string profile = "IP-Addr....: " + address +
                        "\r\nSPS-Rack...: 0\r\nSPS-Slot...: " + (scenario.S7_1200 ? "1" : "2") +
                        "\r\n";
  if (scenario.Logo)
    profile += "SPS-Type...: LOGO!\r\nSPS-Local..: 10.00\r\nSPS-Remote.: 20.00\r\n";
  profile += "Description: Hostile\r\n";
  if (!scenario.StateAsked.empty()) profile += "CPU-State..: " + scenario.StateAsked + "\r\n";
  for (size_t i = 0; i < scenario.CounterTypes.size(); ++i) {
    profile += "* Z" + std::to_string(scenario.Start + static_cast<long long>(i)) + ": c;;" +
               scenario.CounterTypes[i] + LimitWords(scenario.CounterLimits[i]) + "\r\n";
  }
  // Named by their place, so a channel tells which line it shows.
  for (size_t i = 0; i < scenario.Values.size(); ++i) {
    profile += "* " + scenario.Values[i].Address + ": v" + std::to_string(i) + ";;" +
               scenario.Values[i].Type + LimitWords(scenario.Values[i].Limits) + "\r\n";
  }
  return profile;
}

// The bytes each value line may be shown from: those it holds, and those of
// any changed read reply whose item covers it ("sent DB2.DBB8=0A0B" in the
// simulator's log). The simulator names no bytes of a reply whose S7 header
// makes it no reply (a protocol id other than 32, a PDU type other than
// 03): what such a message carries was never sent as data, and a value
// shown from it is a false one.
std::map<size_t, std::set<std::vector<std::uint8_t>>> AllowedValueBytes(const Scenario& scenario,
                                                                        const std::string& plcLog) {
  std::map<std::string, std::vector<std::uint8_t>> held;
  for (size_t area = 0; area < std::size(kHeldAreas); ++area) {
    for (int byte = 0; byte < kHeldBytes; ++byte) {
      held[kHeldAreas[area]].push_back(HeldByte(area, byte));
    }
  }
  // A timer's word at bytes 2n and 2n+1, as the sensor counts the area.
  for (int timer = 0; timer < kHeldTimers; ++timer) {
    held["T"].push_back(static_cast<std::uint8_t>(HeldTimerWord(timer) >> 8));
    held["T"].push_back(static_cast<std::uint8_t>(HeldTimerWord(timer) & 0xFF));
  }
  struct Sent {
    std::string Area;
    int Start;
    std::vector<std::uint8_t> Bytes;
  };
  std::vector<Sent> sent;
  static const std::regex item("sent ((?:DB[0-9]+\\.DBB)|MB|IB|QB|T)([0-9]+)=([0-9A-F]*)");
  for (auto match = std::sregex_iterator(plcLog.begin(), plcLog.end(), item);
       match != std::sregex_iterator(); ++match) {
    // A timer item starts at its first timer's number.
    const int start = std::stoi((*match)[2]) * ((*match)[1] == "T" ? 2 : 1);
    Sent one{(*match)[1], start, {}};
    const std::string hex = (*match)[3];
    for (size_t i = 0; i + 1 < hex.size(); i += 2) {
      one.Bytes.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    }
    sent.push_back(one);
  }
  std::map<size_t, std::set<std::vector<std::uint8_t>>> allowed;
  for (size_t i = 0; i < scenario.Values.size(); ++i) {
    ValueLine value;
    value.Text = "* " + scenario.Values[i].Address + ": v;;" + scenario.Values[i].Type;
    if (!ParseValueLine(value, scenario.Logo).empty()) continue;
    std::string area = "QB";
    if (value.Area == ValueArea::DataBlock) area = "DB" + std::to_string(value.Block) + ".DBB";
    if (value.Area == ValueArea::Marker) area = "MB";
    if (value.Area == ValueArea::Input) area = "IB";
    if (value.Area == ValueArea::Timer) area = "T";
    const auto first = held[area].begin() + value.Byte;
    allowed[i].insert(std::vector<std::uint8_t>(first, first + value.Width));
    for (const Sent& one : sent) {
      if (one.Area != area || one.Start > value.Byte ||
          one.Start + static_cast<int>(one.Bytes.size()) < value.Byte + value.Width) {
        continue;
      }
      const auto at = one.Bytes.begin() + (value.Byte - one.Start);
      allowed[i].insert(std::vector<std::uint8_t>(at, at + value.Width));
    }
  }
  return allowed;
}

// The width and bit a value line's address gives, as the run reads it.
// The type a line is read as, as written; a timer's default is S5Time.
std::string TypeRead(const ScenarioValue& value) {
  return value.Type.empty() && value.Address[0] == 'T' ? "S5Time" : value.Type;
}

ValueLine ParsedLine(const Scenario& scenario, size_t index) {
  ValueLine value;
  value.Text = "* " + scenario.Values[index].Address + ": v;;" + scenario.Values[index].Type;
  ParseValueLine(value, scenario.Logo);
  return value;
}

// The value texts each value line may show: the allowed bytes, read by the
// fuzz's own decoding; bytes that spell no value give none.
std::map<size_t, std::set<std::string>> AllowedValueTexts(const Scenario& scenario,
                                                          const std::string& plcLog) {
  std::map<size_t, std::set<std::string>> allowed;
  for (const auto& [index, byteSets] : AllowedValueBytes(scenario, plcLog)) {
    const ValueLine value = ParsedLine(scenario, index);
    allowed[index];
    for (const std::vector<std::uint8_t>& bytes : byteSets) {
      const std::string text =
          OwnText(TypeRead(scenario.Values[index]), value.Width, value.Bit, bytes.data());
      if (!text.empty()) allowed[index].insert(text);
    }
  }
  return allowed;
}

// Every fault the output names for a value's bytes ("DB1.DBW70: no BCD
// number (word 1234)"): a line of that type at that address, bytes the PLC
// held or sent for it, and the fuzz's own decoding finds no value in them.
// Empty when each is sound.
std::string JudgeValueFaults(const std::string& out, const Scenario& scenario,
                             const std::string& plcLog) {
  static const std::regex fault(
      "([A-Z][A-Z0-9.]*): (no BCD number \\((?:word|double word) |no S5Time \\(word |"
      "(L?Real) is (?:not a number|infinite) \\()([0-9A-F]+)\\)");
  const auto allowed = AllowedValueBytes(scenario, plcLog);
  for (auto match = std::sregex_iterator(out.begin(), out.end(), fault);
       match != std::sregex_iterator(); ++match) {
    const std::string kind = (*match)[2];
    const std::string type = (*match)[3].matched            ? (*match)[3].str()
                             : kind.rfind("no BCD", 0) == 0 ? "Bcd"
                                                            : "S5Time";
    const std::string hex = (*match)[4];
    std::vector<std::uint8_t> bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) {
      bytes.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    }
    bool justified = false;
    for (size_t i = 0; i < scenario.Values.size() && !justified; ++i) {
      if (scenario.Values[i].Address != (*match)[1] || TypeRead(scenario.Values[i]) != type) {
        continue;
      }
      const ValueLine value = ParsedLine(scenario, i);
      const auto sets = allowed.find(i);
      justified = sets != allowed.end() && sets->second.count(bytes) != 0 &&
                  bytes.size() == static_cast<size_t>(value.Width) &&
                  OwnText(type, value.Width, value.Bit, bytes.data()).empty();
    }
    if (!justified) {
      return "false value: " + (*match)[0].str() +
             " names bytes no such line was sent or bytes that hold a value";
    }
  }
  return "";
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

// A counter word's BCD count, as a counter line typed Bcd shows it: the
// three low digits, each 0 to 9; the top digit is the counter's time base.
bool BcdCount(long long word, long long& count) {
  count = 0;
  for (int shift = 8; shift >= 0; shift -= 4) {
    const long long digit = word >> shift & 0xF;
    if (digit > 9) return false;
    count = count * 10 + digit;
  }
  return true;
}

// A bound as a person writes it: plain digits with ".", no exponent.
std::string BoundText(double number) {
  char text[512];
  const auto result = std::to_chars(text, text + sizeof text, number, std::chars_format::fixed);
  return std::string(text, result.ptr);
}

// A range of any form with its bounds at, just beside or a little off the
// value, so a line falls within as often as out, on a bound now and then.
std::string RandomRange(std::mt19937& random, double value) {
  auto below = [&random](int bound) {
    return std::uniform_int_distribution<int>(0, bound - 1)(random);
  };
  // A bound has at most 15 characters: three decimals, and a far value's
  // bounds at 5e9, where they still judge it, though not on a bound.
  const double near = std::clamp(value, -5e9, 5e9);
  const double scale = std::max(1.0, std::fabs(near) / 1000);
  const double steps[] = {-2, -1, -0.5, 0, 0, 0.5, 1, 2};
  auto bound = [&]() { return std::round((near + steps[below(8)] * scale) * 1000) / 1000; };
  double low = bound();
  double high = bound();
  if (low > high) std::swap(low, high);
  switch (below(5)) {
    case 0:
      return BoundText(std::max(0.0, high));
    case 1:
      return BoundText(low) + ":";
    case 2:
      return "~:" + BoundText(high);
    case 3:
      return BoundText(low) + ":" + BoundText(high);
    default:
      return "@" + BoundText(low) + ":" + BoundText(high);
  }
}

// Limits on a line one time in `share`: a warn range, a crit range or both.
LineLimits RandomLimits(std::mt19937& random, int share, double value) {
  LineLimits limits;
  if (std::uniform_int_distribution<int>(0, share - 1)(random) != 0) return limits;
  const int which = std::uniform_int_distribution<int>(0, 2)(random);
  if (which != 1) limits.Warn = RandomRange(random, value);
  if (which != 0) limits.Crit = RandomRange(random, value);
  return limits;
}

// The seed's scenario: the link's, then from a generator of its own the CPU
// state asked and reported and the lines' limits.
Scenario ScenarioOf(long long seed) {
  Scenario scenario = LinkScenarioOf(seed);
  std::mt19937 random(static_cast<std::uint32_t>(seed * 7 + 3));
  auto below = [&random](int bound) {
    return std::uniform_int_distribution<int>(0, bound - 1)(random);
  };
  if (below(2) == 0) {
    scenario.StateAsked = below(4) == 0 ? "STOP" : "RUN";
    const char* const states[] = {"run",     "run",  "run",    "stop", "stop", "unknown",
                                  "startup", "hold", "defect", "02",   "09",   "47"};
    scenario.RunState = states[below(static_cast<int>(std::size(states)))];
  }
  scenario.Limits = below(2) == 0;
  if (!scenario.Plugin()) return scenario;
  // Limits on every line, on a few or on one in sixteen, so that all of a
  // long window within is not out of reach; some seeds type counters Bcd
  // whose words hold no count.
  const int shares[] = {1, 4, 16};
  const int share = shares[below(3)];
  const bool undecodable = below(3) == 0;
  for (int i = 0; i < CountersShown(scenario); ++i) {
    const long long word = HeldValue(scenario.Start + i);
    long long count = 0;
    const bool decodable = BcdCount(word, count);
    bool bcd = false;
    if (scenario.Limits) bcd = decodable ? below(3) == 0 : undecodable && below(share) == 0;
    scenario.CounterTypes.push_back(bcd ? "Bcd" : "Int");
    scenario.CounterLimits.push_back(
        scenario.Limits ? RandomLimits(random, share, static_cast<double>(bcd ? count : word))
                        : LineLimits());
  }
  if (!scenario.Limits) return scenario;
  const auto held = AllowedValueTexts(scenario, "");
  for (size_t i = 0; i < scenario.Values.size(); ++i) {
    // A value line takes limits only after its type word.
    const auto texts = held.find(i);
    if (scenario.Values[i].Type.empty() || texts == held.end() || texts->second.empty()) continue;
    scenario.Values[i].Limits =
        RandomLimits(random, share, std::strtod(texts->second.begin()->c_str(), nullptr));
  }
  return scenario;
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

const char* const kPluginStates[] = {"OK", "WARNING", "CRITICAL", "UNKNOWN"};

// The fuzz's own reading of a range: "10" is 0 to 10, "10:" at least 10,
// "~:10" at most 10, "10:20" inside, bounds included; a value outside is
// out, or for "@10:20" a value inside.
bool OutOf(const std::string& range, double value) {
  if (range.empty()) return false;
  const bool alarmInside = range[0] == '@';
  const std::string body = alarmInside ? range.substr(1) : range;
  const size_t colon = body.find(':');
  const std::string low = colon == std::string::npos ? "0" : body.substr(0, colon);
  const std::string high = colon == std::string::npos ? body : body.substr(colon + 1);
  const bool aboveLow = low == "~" || value >= std::strtod(low.c_str(), nullptr);
  const bool belowHigh = high.empty() || value <= std::strtod(high.c_str(), nullptr);
  return alarmInside == (aboveLow && belowHigh);
}

// A mode byte read the fuzz's own way: Siemens' code of the mode in bits 0
// to 3; the name the host is told, the state a profile asks for it by, and
// the channel's number.
struct ModeMeaning {
  std::string Name;
  std::string State;
  int Number = 0;
};

ModeMeaning MeaningOf(int modeByte) {
  const int mode = modeByte & 0x0F;
  if (mode >= 1 && mode <= 4) {
    const char* const stops[] = {"STOP (update)", "STOP (memory reset)",
                                 "STOP (self-initialization)", "STOP"};
    return {stops[mode - 1], "STOP", 4};
  }
  if (mode >= 5 && mode <= 7) return {"STARTUP", "STARTUP", 5};
  if (mode == 8) return {"RUN", "RUN", 8};
  if (mode == 9) return {"RUN (redundant)", "RUN", 8};
  const char* const others[] = {"HOLD", "LINK-UP", "UPDATE", "DEFECT", "SELFTEST", "NO POWER"};
  if (mode >= 0xA) return {others[mode - 0xA], others[mode - 0xA], mode};
  return {"", "", 0};
}

// The mode byte plcsim reports for its --run-state.
int ModeByteOf(const std::string& runState) {
  const std::map<std::string, int> named = {{"run", 0x08},     {"stop", 0x04}, {"unknown", 0x00},
                                            {"startup", 0x05}, {"hold", 0x0A}, {"defect", 0x0D}};
  const auto found = named.find(runState);
  return found != named.end() ? found->second : std::stoi(runState, nullptr, 16);
}

// The alarm a CPU in the mode raises where `asked` was asked; empty when it
// is in the state asked.
std::string CpuStateAlarmText(int modeByte, const std::string& asked) {
  const ModeMeaning meaning = MeaningOf(modeByte);
  if (meaning.State == asked) return "";
  if (meaning.State == "STOP") {
    return "CPU in " + meaning.Name + ": the values stand where they stopped";
  }
  if (meaning.Name.empty()) {
    return "CPU in an unknown state (" + std::to_string(modeByte & 0x0F) + "), not in " + asked;
  }
  return "CPU in " + meaning.Name + ", not in " + asked;
}

// A state list plcsim sent, as the client read it.
struct SentStateList {
  std::string Said;
  // The operating state's list: ID 0424, index 0, records of 20 bytes, at
  // least one, its length their bytes, all of them carried, in one part.
  bool Sound = false;
  int ModeByte = 0;
};

// Each state list plcsim sent, in order.
std::vector<SentStateList> StateListsSent(const std::string& plcLog) {
  static const std::regex line("plcsim: state list sent: ([^\n]*)");
  static const std::regex fields(
      "id=([0-9A-F]{4}) index=([0-9A-F]{4}) length=([0-9]+) records=([0-9]+) bytes=(-?[0-9]+) "
      "carried=([0-9]+) mode=([0-9A-F]{2}) more=([01])");
  std::vector<SentStateList> lists;
  for (auto match = std::sregex_iterator(plcLog.begin(), plcLog.end(), line);
       match != std::sregex_iterator(); ++match) {
    SentStateList list;
    list.Said = (*match)[1];
    std::smatch field;
    if (std::regex_match(list.Said, field, fields)) {
      const long records = std::stol(field[4]);
      const long bytes = std::stol(field[5]);
      list.ModeByte = std::stoi(field[7], nullptr, 16);
      list.Sound = field[1] == "0424" && field[2] == "0000" && field[3] == "20" && records >= 1 &&
                   bytes == 20 * records && std::stol(field[6]) >= bytes && field[8] == "0";
    }
    lists.push_back(list);
  }
  return lists;
}

bool Names(const std::string& said, const std::string& alarm) {
  return said.find("- " + alarm) != std::string::npos ||
         said.find("; " + alarm) != std::string::npos;
}

// A line the host got: its label, value as shown and limits.
struct ShownLine {
  std::string Label;
  std::string Value;
  LineLimits Limits;
};

// The counter and value lines of a Plugin-form run's output, each value one
// the PLC held or a changed reply carried; empty when sound. `shown` gets
// them, `undecoded` the counters named as holding no BCD count.
std::string JudgePluginLines(const Scenario& scenario, const std::vector<std::string>& lines,
                             const std::string& said, const std::string& plcLog,
                             std::vector<ShownLine>& shown, int& undecoded, int& state) {
  const auto counters = AllowedValues(scenario.Start, scenario.Count, plcLog);
  const auto values = AllowedValueTexts(scenario, plcLog);
  static const std::regex counterLine("Z([0-9]+): c = (-?[0-9]+)");
  static const std::regex valueLine("([A-Z0-9.]+): v([0-9]+) = ([^ ]+)");
  static const std::regex stateLine("CPU state = (-?[0-9]+)");
  int counterCount = 0;
  int states = 0;
  std::set<std::string> labels;
  for (size_t i = 1; i < lines.size(); ++i) {
    std::smatch match;
    ShownLine line;
    if (std::regex_match(lines[i], match, counterLine)) {
      const long long counter = std::stoll(match[1]);
      const long long slot = counter - scenario.Start;
      if (slot < 0 || slot >= CountersShown(scenario)) {
        return "Z" + std::to_string(counter) + " lies outside the window";
      }
      const bool bcd = scenario.CounterTypes[static_cast<size_t>(slot)] == "Bcd";
      const long long value = std::stoll(match[2]);
      bool sent = false;
      for (long long word : counters.at(counter)) {
        long long count = word;
        sent = sent || ((!bcd || BcdCount(word, count)) && count == value);
      }
      if (!sent) {
        return "false value: Z" + std::to_string(counter) + " shows " + match[2].str() +
               (bcd ? " (Bcd)" : "") + ", which the PLC never sent for it (it holds " +
               std::to_string(HeldValue(counter)) + ")";
      }
      line = {"Z" + match[1].str() + " c", match[2],
              scenario.CounterLimits[static_cast<size_t>(slot)]};
      ++counterCount;
    } else if (std::regex_match(lines[i], match, valueLine)) {
      const size_t index = std::stoul(match[2]);
      const auto texts = values.find(index);
      if (index >= scenario.Values.size() || match[1] != scenario.Values[index].Address ||
          texts == values.end() || texts->second.count(match[3]) == 0) {
        return "false value: " + lines[i] + ", which the PLC never sent for it";
      }
      line = {match[1].str() + " v" + match[2].str(), match[3], scenario.Values[index].Limits};
    } else if (std::regex_match(lines[i], match, stateLine)) {
      ++states;
      state = std::stoi(match[1]);
      continue;
    } else {
      return "a line the Plugin form has no place for: " + lines[i];
    }
    if (!labels.insert(line.Label).second) return "false value: " + line.Label + " shown twice";
    shown.push_back(line);
  }
  static const std::regex noCount("Z([0-9]+): c \\(word ([0-9A-F]{4})\\)");
  undecoded = 0;
  for (auto match = std::sregex_iterator(said.begin(), said.end(), noCount);
       match != std::sregex_iterator(); ++match) {
    const long long counter = std::stoll((*match)[1]);
    const long long slot = counter - scenario.Start;
    const long long word = std::stoll((*match)[2], nullptr, 16);
    long long count = 0;
    if (slot < 0 || slot >= CountersShown(scenario) ||
        scenario.CounterTypes[static_cast<size_t>(slot)] != "Bcd" ||
        counters.at(counter).count(word) == 0 || BcdCount(word, count) ||
        labels.count("Z" + (*match)[1].str() + " c") != 0) {
      return "false value: the status line says Z" + (*match)[1].str() + " (word " +
             (*match)[2].str() + ") holds no BCD count";
    }
    ++undecoded;
  }
  if (counterCount + undecoded != CountersShown(scenario)) {
    return CountMismatch(counterCount + undecoded, CountersShown(scenario));
  }
  if (shown.size() - static_cast<size_t>(counterCount) != scenario.Values.size()) {
    return "false value: " + std::to_string(shown.size() - static_cast<size_t>(counterCount)) +
           " values shown without an error, not " + std::to_string(scenario.Values.size());
  }
  if (states != (scenario.StateAsked.empty() ? 0 : 1)) {
    return "false value: " + std::to_string(states) + " CPU state lines";
  }
  return "";
}

// What a Plugin-form run gave its host (`host`, its lines; `exitStatus`, the
// state it exits with), judged: its values as above and its verdict, the
// worst of the lines' and the CPU state's, each alarm named in the status
// line and none for a line within. Empty when sound; `verdict` gets the
// state word of a run that read, empty for a failed read.
std::string JudgePluginOutput(const Scenario& scenario, const std::string& host, int exitStatus,
                              const std::string& plcLog, std::string& verdict) {
  verdict.clear();
  if (host.empty() || host.back() != '\n') return "last line unended";
  if (host.find('\r') != std::string::npos) return "a Plugin-form line ends with CR LF";
  std::vector<std::string> lines;
  std::istringstream stream(host);
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  static const std::regex statusLine("S7 COUNTERS (OK|WARNING|CRITICAL|UNKNOWN) - (.*)");
  std::smatch status;
  if (!std::regex_match(lines[0], status, statusLine)) return "no status line: " + lines[0];
  const int level = static_cast<int>(
      std::find(std::begin(kPluginStates), std::end(kPluginStates), status[1].str()) -
      std::begin(kPluginStates));
  if (exitStatus != level) {
    return "verdict: exit status " + std::to_string(exitStatus) + " with state " + status[1].str();
  }
  const std::string text = status[2];
  const size_t bar = text.find(" | ");
  // A failed read: the error alone.
  if (lines.size() == 1 && bar == std::string::npos && level == 2 &&
      text.find("no BCD count in ") == std::string::npos) {
    return "";
  }
  verdict = status[1];
  const std::string said = "- " + text.substr(0, bar);
  const std::string performance = bar == std::string::npos ? "" : text.substr(bar + 3);
  std::vector<ShownLine> shown;
  int undecoded = 0;
  int state = -1;
  std::string wrong = JudgePluginLines(scenario, lines, said, plcLog, shown, undecoded, state);
  if (!wrong.empty()) return wrong;

  int expected = 0;
  for (const ShownLine& line : shown) {
    const double number = std::strtod(line.Value.c_str(), nullptr);
    const bool crit = OutOf(line.Limits.Crit, number);
    const bool warn = !crit && OutOf(line.Limits.Warn, number);
    const std::string named = line.Label + " = " + line.Value + " (";
    if (crit || warn) {
      expected = std::max(expected, crit ? 2 : 1);
      const std::string alarm =
          named + (crit ? "crit " + line.Limits.Crit : "warn " + line.Limits.Warn) + ")";
      if (!Names(said, alarm)) return "verdict: the status line does not name " + alarm;
    } else if (Names(said, named)) {
      return "verdict: the status line names " + line.Label + " = " + line.Value + ", within" +
             LimitWords(line.Limits);
    }
    const std::string item = "'" + line.Label + "'=" + line.Value + ";" + line.Limits.Warn + ";" +
                             line.Limits.Crit + ";;";
    if (performance.find(item) == std::string::npos) return "no performance item " + item;
  }
  if (!scenario.StateAsked.empty()) {
    // The run's own read is the first; a check asks again, later, for the
    // CPU's identity.
    const std::vector<SentStateList> lists = StateListsSent(plcLog);
    if (lists.empty()) return "false value: CPU state " + std::to_string(state) + ", no list sent";
    const SentStateList& list = lists.front();
    if (!list.Sound) {
      return "false value: CPU state " + std::to_string(state) + " from no state list (" +
             list.Said + ")";
    }
    if (state != MeaningOf(list.ModeByte).Number) {
      return "false value: CPU state " + std::to_string(state) + ", the list sent says " +
             list.Said;
    }
    const std::string alarm = CpuStateAlarmText(list.ModeByte, scenario.StateAsked);
    if (!alarm.empty()) {
      expected = 2;
      if (!Names(said, alarm)) return "verdict: the status line does not name " + alarm;
    }
    if (alarm.empty() && said.find("CPU in ") != std::string::npos) {
      return "verdict: a CPU state alarm for the state asked";
    }
    const std::string item = "'CPU state'=" + std::to_string(state) + ";;;;";
    if (performance.find(item) == std::string::npos) return "no performance item " + item;
  }
  if (expected == 0 && undecoded > 0) expected = 3;
  if (level != expected) {
    return "verdict: state " + verdict + ", the lines shown make it " + kPluginStates[expected];
  }
  return "";
}

// Empty when the run's output is sound, otherwise what is wrong with it.
std::string JudgeRun(const Scenario& scenario, const ProcessResult& result,
                     const std::string& plcLog, std::string& verdict) {
  const std::string& out = result.Stdout;
  if (scenario.Plugin()) {
    return JudgePluginOutput(scenario, out, result.ExitStatus, plcLog, verdict);
  }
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
// In the Plugin form the check shows the host's lines between its own; they
// are judged as a run's, and a check of a run that read must say the run
// reports what those lines show, unless they leave a counter out.
std::string JudgePluginCheck(const Scenario& scenario, const ProcessResult& result,
                             const std::string& plcLog, bool good, std::string& verdict) {
  const std::string& out = result.Stdout;
  const std::string heading = "What the host receives (Plugin form):\r\n";
  const size_t begin = out.find(heading);
  if (begin == std::string::npos) return good ? "a good check without the host's lines" : "";
  const size_t end = out.find("The host reads the state ", begin);
  static const std::regex read("The host reads the state [A-Z]+ \\(exit status ([0-9]+)\\)");
  std::smatch match;
  const std::string rest = end == std::string::npos ? "" : out.substr(end);
  if (!std::regex_search(rest, match, read)) return "the check names no state the host reads";
  // A run that reports ends the check in the state its host reads.
  if (good && std::stoi(match[1]) != result.ExitStatus) {
    return "check result: exit status " + std::to_string(result.ExitStatus) + ", the host reads " +
           std::string(match[1]);
  }
  const size_t first = begin + heading.size();
  std::string wrong = JudgePluginOutput(scenario, out.substr(first, end - first),
                                        std::stoi(match[1]), plcLog, verdict);
  if (!wrong.empty()) return wrong;
  if (good && verdict.empty()) return "a good check of a run whose read failed";
  // A counter without a count is reported to no host: not every counter
  // went out, as the check says, whatever state the other lines give.
  const bool undecoded =
      out.substr(first, end - first).find(" - no BCD count in ") != std::string::npos ||
      out.substr(first, end - first).find("; no BCD count in ") != std::string::npos;
  if (good && undecoded) return "check result: a good check of a run that left a counter out";
  if (!good && !verdict.empty() && !undecoded) {
    return "check result: the host's lines show a run that read (" + verdict +
           "), the check's result says it reports nothing";
  }
  return "";
}

// A check exits 0, 1 or 2 as the sensor judges a run that reports, 3 for
// one that reports nothing.
constexpr int kCheckReportsNothing = 3;

std::string JudgeCheck(const Scenario& scenario, const ProcessResult& result,
                       const std::string& plcLog, std::string& verdict) {
  if (result.ExitStatus < 0 || result.ExitStatus > kCheckReportsNothing) {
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
  const bool good = result.Stdout.find("Result: the sensor run reports its ") != std::string::npos;
  if (good != (result.ExitStatus != kCheckReportsNothing)) {
    return "the result line and the exit status disagree";
  }
  if (good && words != CountersShown(scenario))
    return CountMismatch(words, CountersShown(scenario));
  if (scenario.Plugin()) return JudgePluginCheck(scenario, result, plcLog, good, verdict);
  if (good && channels != CountersShown(scenario)) {
    return CountMismatch(channels, CountersShown(scenario));
  }
  if (good && values != static_cast<int>(scenario.Values.size())) {
    return "false value: " + std::to_string(values) + " values shown by a good check, not " +
           std::to_string(scenario.Values.size());
  }
  return "";
}

// The discovery reads Z0 on each way that connects, and proposes a state
// line only where a state list came.
std::string JudgeDiscovery(const ProcessResult& result, const std::string& plcLog) {
  if (result.ExitStatus != 0 && result.ExitStatus != 1) {
    return "exit status " + std::to_string(result.ExitStatus);
  }
  const std::vector<SentStateList> lists = StateListsSent(plcLog);
  if (result.Stdout.find("\r\nCPU-State..: RUN\r\n") != std::string::npos &&
      std::none_of(lists.begin(), lists.end(),
                   [](const SentStateList& list) { return list.Sound; })) {
    return "false value: a state line proposed, but no state list came";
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

// `verdict`: the Plugin form's state word of a run that read, else empty.
std::string JudgeCommand(const std::string& command, const Scenario& scenario,
                         const ProcessResult& result, const std::string& plcLog,
                         std::string& verdict) {
  verdict.clear();
  if (command != "discover") {
    const std::string wrong = JudgeValueFaults(result.Stdout, scenario, plcLog);
    if (!wrong.empty()) return wrong;
  }
  if (command == "run") return JudgeRun(scenario, result, plcLog, verdict);
  if (command == "check") return JudgeCheck(scenario, result, plcLog, verdict);
  return JudgeDiscovery(result, plcLog);
}

// The first word of a failure names its kind for the figures.
std::string KindOf(const std::string& failure) {
  if (failure.find("still ran after") != std::string::npos) return "hang";
  if (failure.rfind("sanitizer", 0) == 0) return "sanitizer";
  if (failure.rfind("false value", 0) == 0) return "false value";
  if (failure.rfind("verdict", 0) == 0) return "verdict";
  if (failure.rfind("check result", 0) == 0) return "check result";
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
  // Sound runs and checks that showed timers' values among the others.
  long long Timers = 0;
  std::map<std::string, long long> Failures;
  // The Plugin form's states of the runs that read, judged sound.
  std::map<std::string, long long> Verdicts;
  // Runs and checks judged sound whose state list was changed into none,
  // or into another mode's.
  long long NoStateList = 0;
  long long OtherMode = 0;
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
  for (int timer = 0; timer < kHeldTimers; ++timer) {
    values += "T" + std::to_string(timer) + "=" + std::to_string(HeldTimerWord(timer)) + "\n";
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
    WriteFile(dir + "/Vantrel.ini", scenario.Plugin() ? "Output=Plugin\r\n" : "Output=ConText\r\n");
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
        if (!scenario.RunState.empty())
          options.insert(options.end(), {"--run-state", scenario.RunState});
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
      const std::vector<SentStateList> lists = StateListsSent(log);
      const bool stateRead = !scenario.StateAsked.empty() && command.Name != "discover";
      if (failure.empty()) failure = StderrFailure(result.Stderr);
      std::string verdict;
      if (failure.empty()) failure = JudgeCommand(command.Name, scenario, result, log, verdict);
      const bool error =
          scenario.Plugin() && command.Name != "discover"
              ? verdict.empty()
              : result.Stdout.find("# Error: ") != std::string::npos ||
                    (command.Name == "check" && result.ExitStatus == kCheckReportsNothing) ||
                    (command.Name == "discover" && result.ExitStatus == 1);
      if (failure.empty() && stateRead && !lists.empty()) {
        if (!lists.front().Sound) ++tally.NoStateList;
        if (lists.front().Sound && lists.front().ModeByte != ModeByteOf(scenario.RunState)) {
          ++tally.OtherMode;
        }
      }
      if (!failure.empty()) {
        ++tally.Failures[KindOf(failure)];
        failed.push_back("seed " + std::to_string(seed) + " " + command.Name + ": " +
                         KindOf(failure) + " (" + MutationsIn(log) + ")");
        ADD_FAILURE() << "seed " << seed << " " << command.Name << " ("
                      << (scenario.Logo ? "LOGO!" : (scenario.S7_1200 ? "S7-1200" : "S7"))
                      << ", Strt=" << scenario.Start << ",No=" << scenario.Count
                      << (scenario.Window ? "" : " not given") << ", " << scenario.Values.size()
                      << " values, PDU " << scenario.Pdu
                      << (scenario.StateAsked.empty()
                              ? ""
                              : ", " + scenario.StateAsked + " asked, plcsim " + scenario.RunState)
                      << (scenario.Limits ? ", limits" : "") << "): " << failure
                      << "\nstandard output:\n"
                      << result.Stdout << "standard error:\n"
                      << result.Stderr.substr(0, 4000) << "plcsim:\n"
                      << log;
      } else if (error) {
        ++tally.Errors;
      } else {
        ++tally.Counters;
        if (!verdict.empty()) ++tally.Verdicts[verdict];
        const auto timer = [](const ScenarioValue& value) { return value.Address[0] == 'T'; };
        if (command.Name != "discover" &&
            std::any_of(scenario.Values.begin(), scenario.Values.end(), timer)) {
          ++tally.Timers;
        }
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
              << " showed counters, " << tally.Errors << " reported an error, " << tally.Timers
              << " read timers";
    if (name != "discover") {
      std::cout << ", " << tally.NoStateList << " met a state list that was none, "
                << tally.OtherMode << " met another mode's state list";
    }
    for (const auto& [kind, count] : tally.Failures) std::cout << ", " << count << " " << kind;
    if (name != "discover") {
      std::cout << "; verdicts";
      for (const char* state : kPluginStates) {
        const auto seen = tally.Verdicts.find(state);
        std::cout << " " << state << " " << (seen == tally.Verdicts.end() ? 0 : seen->second);
      }
    }
    std::cout << '\n';
  }
  for (const std::string& line : failed) std::cout << "hostile PLC: failed: " << line << '\n';
  EXPECT_GT(runs, 0);
  std::filesystem::remove_all(dir);
}

}  // namespace
