#include "options.h"

#include <arpa/inet.h>

#include "plcsim_faults.h"

namespace plcsim {

namespace {

// The argument after an option, or a UsageError when the line ends early.
const std::string& OptionValue(const std::vector<std::string>& args, std::size_t& index) {
  if (index + 1 >= args.size()) throw UsageError("option " + args[index] + " needs a value");
  return args[++index];
}

int ParseBoundedInt(const std::string& option, const std::string& text, int max) {
  long value = -1;
  if (!text.empty() && text.size() <= 9 &&
      text.find_first_not_of("0123456789") == std::string::npos) {
    value = std::stol(text);
  }
  if (value < 0 || value > max) {
    throw UsageError("option " + option + " needs a decimal number 0.." + std::to_string(max) +
                     ", not '" + text + "'");
  }
  return static_cast<int>(value);
}

// Tests run side by side, each on its own loopback address, so the wildcard
// address would collide with all of them at once.
void CheckAddress(const std::string& address) {
  in_addr parsed{};
  if (inet_pton(AF_INET, address.c_str(), &parsed) != 1) {
    throw UsageError("--address needs an IPv4 address, not '" + address + "'");
  }
  if (parsed.s_addr == htonl(INADDR_ANY)) {
    throw UsageError("--address must name one interface, not the wildcard " + address);
  }
}

}  // namespace

SimulatorOptions ParseCommandLine(const std::vector<std::string>& args) {
  SimulatorOptions options;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    try {
      if (arg == "--help" || arg == "-h") {
        options.Help = true;
      } else if (arg == "--address") {
        options.Address = OptionValue(args, i);
        CheckAddress(options.Address);
      } else if (arg == "--pdu") {
        options.PduLength = ParseBoundedInt(arg, OptionValue(args, i), 65535);
      } else if (arg == "--bcd") {
        ApplyValueToken(OptionValue(args, i), true, options.Counters);
      } else if (arg == "--values") {
        ApplyValuesFile(OptionValue(args, i), options.Counters);
      } else if (arg == kFailRead) {
        options.Reads.Fail = true;
      } else if (arg == kDelayMs) {
        options.Reads.DelayMs = ParseBoundedInt(arg, OptionValue(args, i), 3600 * 1000);
      } else if (arg == kRefuse) {
        options.Links.RefuseAll = true;
      } else if (arg == kRefuseFirst) {
        options.Links.RefuseFirst = true;
      } else if (arg == kDropOnClock) {
        options.Links.DropOnClock = true;
      } else if (arg.rfind("-", 0) == 0) {
        throw UsageError("unknown option '" + arg + "'");
      } else {
        ApplyValueToken(arg, false, options.Counters);
      }
    } catch (const std::invalid_argument& error) {
      throw UsageError(error.what());
    }
  }
  return options;
}

std::string UsageText() {
  const std::string faults = std::string("[") + kFailRead + "] [" + kDelayMs + " N] [" + kRefuse +
                             " | " + kRefuseFirst + "] [" + kDropOnClock + "]";
  return "usage: plcsim [--address A] [--pdu N] [--values FILE] [--bcd k=v]... [k=v]...\n"
         "              " +
         faults +
         "\n"
         "Serves counter k as word k, high byte first, on A:102 (A defaults to 127.0.0.1).\n"
         "k=v sets counter k to v, decimal or 0x hex; --bcd k=v stores decimal v 0..999 as\n"
         "three BCD digits; --values FILE reads k=v tokens separated by whitespace.\n";
}

}  // namespace plcsim
