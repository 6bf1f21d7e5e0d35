#include "setup/discovery.h"

#include <vector>

#include "base/text.h"
#include "platform/platform.h"
#include "plc/counter_acquisition.h"
#include "plc/cpu_state.h"
#include "plc/plc_address.h"
#include "plc/plc_connection.h"
#include "profile/profile_reader.h"
#include "report/result_output.h"
#include "setup/cpu_identity.h"
#include "setup/plc_hints.h"

namespace {

constexpr int PortTestLimitMs = 1000;
// Each attempt is short: a PLC that takes the TCP connection but answers
// nothing costs this per way tried.
constexpr int AttemptReplyLimitMs = 2000;

// The ways real CPUs take a connection. Rack and slot for the S7 families
// (connection type PG); TSAP pairs for the LOGO! server connections.
struct Way {
  std::string Label;
  bool Logo;
  int Rack;
  int Slot;
  int LocalTsap;
  int RemoteTsap;
  word ConnectionType = CONNTYPE_PG;
};

const Way Ways[] = {
    {"S7-300/400, rack 0, slot 2", false, 0, 2, 0, 0},
    {"S7-1200/1500, rack 0, slot 1", false, 0, 1, 0, 0},
    {"S7-1200/1500, rack 0, slot 0", false, 0, 0, 0, 0},
    {"S7-400, rack 0, slot 3", false, 0, 3, 0, 0},
    {"S7-400, rack 0, slot 4", false, 0, 4, 0, 0},
    {"LOGO! 0BA7, TSAPs 10.00/20.00", true, 0, 0, 0x1000, 0x2000},
    {"LOGO! 8, TSAPs 01.00/02.00", true, 0, 0, 0x0100, 0x0200},
    {"LOGO! 8, TSAPs 03.00/02.00", true, 0, 0, 0x0300, 0x0200},
};

void Say(const std::string& line) { WriteConsoleLine(line); }

// These CPUs keep their counts in data blocks: their profile reads value
// lines.
bool KeepsValuesOnly(const CpuIdentity& identity) {
  return identity.Family == "S7-1200" || identity.Family == "S7-1500";
}

// A CPU that names itself an S7 CPU is none a LOGO! head can serve, even
// where it takes a LOGO!'s TSAPs: an S7-300 whose PG connection is taken
// takes them as another connection.
bool NamesAnS7Cpu(const CpuIdentity& identity) {
  return identity.Result == 0 &&
         (!identity.Family.empty() || StartsWith(Trimmed(identity.OrderCode), "6ES7"));
}

// The slots the ways above try by rack and slot.
bool IsListedSlot(int slot) {
  for (const Way& way : Ways) {
    if (!way.Logo && way.Rack == 0 && way.Slot == slot) return true;
  }
  return false;
}

struct Attempt {
  bool Connected = false;
  // The device never answered the connection request.
  bool Silent = false;
  int Code = 0;
  bool CountersReadable = false;
  CpuIdentity Identity;
};

int ConnectWay(RunState& state, const Way& way, const std::string& address) {
  int pingTimeout = LibraryPingTimeout(PortTestLimitMs);
  int replyLimit = AttemptReplyLimitMs;
  Cli_SetParam(state.PlcClient, p_i32_PingTimeout, &pingTimeout);
  Cli_SetParam(state.PlcClient, p_i32_RecvTimeout, &replyLimit);
  if (way.Logo) {
    Cli_SetConnectionParams(state.PlcClient, address.c_str(), static_cast<word>(way.LocalTsap),
                            static_cast<word>(way.RemoteTsap));
    return Cli_Connect(state.PlcClient);
  }
  Cli_SetConnectionType(state.PlcClient, way.ConnectionType);
  return Cli_ConnectTo(state.PlcClient, address.c_str(), way.Rack, way.Slot);
}

// sayRefusal: false where many ways are tried and only one that connects
// is worth a line.
Attempt TryWay(RunState& state, const Way& way, const std::string& address, bool sayRefusal) {
  Attempt attempt;
  long long start = MonotonicMilliseconds();
  state.PlcClient = Cli_Create();
  int code = ConnectWay(state, way, address);
  std::string line = way.Label + ": ";
  if (code != 0) {
    attempt.Code = code;
    attempt.Silent = IsNoAnswer(code);
    if (sayRefusal) {
      Say(line + (attempt.Silent ? "no answer (" : "refused (") + LibraryText(code) + ", " +
          Decimal(MonotonicMilliseconds() - start) + " ms)");
    }
    Cli_Destroy(&state.PlcClient);
    return attempt;
  }
  attempt.Connected = true;
  int requested = 0;
  int negotiated = 0;
  Cli_GetPduLength(state.PlcClient, &requested, &negotiated);
  Say(line + "connected, PDU " + Decimal(negotiated) + " bytes");
  // The run's own requests first, as the run makes them; the identity, which
  // the run never asks for, last, so that a device that drops or delays it
  // spoils none of the answers that matter.
  std::tm clock = {};
  int clockCode = way.Logo ? 0 : Cli_GetPlcDateTime(state.PlcClient, &clock);
  // Read as the run reads its window, with its limits on a PDU too small.
  std::vector<uint8_t> counter;
  int readCode = ReadCounterWindow(state.PlcClient, 0, 1, counter);
  attempt.Identity = ReadCpuIdentity(state.PlcClient);
  Say("  CPU: " + IdentityText(attempt.Identity));
  if (way.Logo && NamesAnS7Cpu(attempt.Identity)) {
    std::string family = attempt.Identity.Family.empty() ? "S7 CPU" : attempt.Identity.Family;
    Say("  Note: an " + family +
        " answers at these TSAPs, no LOGO!: no LOGO! head is proposed for it");
  }
  if (!way.Logo) {
    // A reply that spells no date is no clock, as the check says too.
    double value = ClockValue(clock);
    Say("  PLC clock: " + (clockCode != 0 ? LibraryText(clockCode)
                           : value == 0.0 ? std::string("not given (the CPU refused it, or it is "
                                                        "not set)")
                                          : ClockText(value)));
  }
  attempt.CountersReadable = readCode == 0 && counter.size() >= 2;
  if (attempt.CountersReadable) {
    Say("  Counters: readable (Z0 holds " + HexWord(counter[0] << 8 | counter[1]) + ")");
  } else {
    Say("  Counters: not readable (" + LibraryText(readCode) + ")");
    std::string hint = ReadHint(readCode, negotiated);
    if (!hint.empty()) Say("  Hint: " + hint);
    if (KeepsValuesOnly(attempt.Identity)) {
      Say("  Note: the sensor reads an " + attempt.Identity.Family +
          " by value lines instead, from its data blocks and markers (see the profile below); "
          "leave out Strt= and No= in the sensor's parameters: value lines are read without "
          "them");
    }
  }
  Cli_Disconnect(state.PlcClient);
  Cli_Destroy(&state.PlcClient);
  return attempt;
}

// The way a profile should take: the first that connects, or a later one
// that can also read the counters.
struct Choice {
  bool Found = false;
  // No way tried so far got any answer to its connection request.
  bool AllSilent = true;
  Way Chosen;
  Attempt ChosenAttempt;
};

void Weigh(Choice& choice, const Way& way, const Attempt& attempt) {
  choice.AllSilent = choice.AllSilent && attempt.Silent;
  bool better =
      attempt.Connected && !(way.Logo && NamesAnS7Cpu(attempt.Identity)) &&
      (!choice.Found || (attempt.CountersReadable && !choice.ChosenAttempt.CountersReadable));
  if (!better) return;
  choice.Found = true;
  choice.Chosen = way;
  choice.ChosenAttempt = attempt;
}

// Lines that begin "; " are none the sensor reads: a person can keep or
// drop them.
void SayValueLineExample(const std::string& family) {
  Say("; An " + family + " has no S7 counters: the sensor reads values from data blocks,");
  Say("; markers, inputs and outputs, one value line each. An example to adapt, read once");
  Say("; the \";\" before it is gone:");
  Say("; * DB1.DBW0: Parts good;pcs;Int");
  Say("; DB1 and byte 0 are placeholders: take the DB's number from TIA Portal and the byte");
  Say("; from the DB editor's Offset column, shown once \"Optimized block access\" is off");
  Say("; (the DB's properties, Attributes). The CPU must permit PUT/GET access (CPU");
  Say("; properties, Protection & Security, Connection mechanisms). Then run --check.");
  Say("; The sensor's parameters are then the profile's name alone: no Strt= or No=.");
}

void SayLimitExample(const std::string& line) {
  Say("; Limits follow a line's type, judged by the sensor every run; here a warning above");
  Say("; 190 and critical above 200 (\"10:\" is at least 10, \"@10:20\" alarms inside):");
  Say("; " + line + " warn=~:190 crit=~:200");
}

// PRTG takes a channel's lookup on the scan that creates it: a sensor made
// before the lookup is loaded never names the state, nor turns Down on STOP.
void SayLookupAdvice() {
  Say("; For PRTG: load the lookup vantrel.cpustate.ovl (lookups\\custom on the core server,");
  Say("; then Setup, System Administration, Administrative Tools, Load Lookups and File");
  Say("; Lists) before the sensor's first scan with this line; for a channel made before,");
  Say(std::string("; choose ") + CpuStateLookup +
      " as the Value Lookup in the channel's settings.");
}

// The connection types of the library, in the order they are tried.
const word ConnectionTypes[] = {CONNTYPE_PG, CONNTYPE_OP, CONNTYPE_BASIC};

// Which connection types the CPU takes at the way found, each a short
// connect of its own; the type a profile should ask for: OP where the CPU
// takes it, else PG, else S7 Basic, 0 where it takes none.
word SayConnectionTypes(RunState& state, const Way& way, const std::string& address) {
  std::vector<std::string> accepted;
  std::vector<std::string> refused;
  int refusal = 0;
  word chosen = 0;
  for (word type : ConnectionTypes) {
    state.PlcClient = Cli_Create();
    Way typed = way;
    typed.ConnectionType = type;
    int code = ConnectWay(state, typed, address);
    Cli_Disconnect(state.PlcClient);
    Cli_Destroy(&state.PlcClient);
    std::string name = ConnectionTypeText(static_cast<int16_t>(type));
    if (code != 0) {
      refused.push_back(name);
      refusal = code;
      continue;
    }
    accepted.push_back(name);
    if (chosen == 0 || type == CONNTYPE_OP) chosen = type;
  }
  std::string text = "Connection types at rack " + Decimal(way.Rack) + ", slot " +
                     Decimal(way.Slot) + ": " +
                     (accepted.empty() ? std::string() : ListText(accepted, "and") + " accepted");
  if (!refused.empty()) {
    text += (accepted.empty() ? "" : "; ") + ListText(refused, "and") + " refused (" +
            LibraryText(refusal) + ")";
  }
  Say(text);
  return chosen;
}

// A PG connects as today, and the profile says so as it always did.
void SayConnectionLine(word connectionType) {
  if (connectionType == CONNTYPE_PG || connectionType == 0) {
    Say("SPS-ConTyp.: P");
    return;
  }
  if (connectionType == CONNTYPE_OP) {
    Say("; The CPU accepts OP connections: as an OP, the sensor leaves free the connection");
    Say("; the CPU keeps for a programming device (an S7-300/400 keeps one); a sensor that");
    Say("; takes it every scan can lock the engineer's laptop out.");
  }
  Say(std::string("Connection.: ") + ConnectionNameOfType(static_cast<int16_t>(connectionType)));
}

void SayProfileHead(const Way& way, const Attempt& attempt, const std::string& address,
                    word connectionType) {
  Say("");
  std::string family = attempt.Identity.Family;
  if (KeepsValuesOnly(attempt.Identity)) {
    Say("Profile head for this PLC (" + way.Label +
        "); put it at the top of a new profile, add \"Description: \" and a value line "
        "\"* <address>: <name>;<unit>;<type>\" per value:");
  } else {
    Say("Profile head for this PLC (" + way.Label +
        "); put it at the top of a new profile, add \"Description: \" and a counter line "
        "\"* Z<number>: <name>;<unit>\" per counter:");
  }
  Say("IP-Addr....: " + address);
  // A LOGO! is reached by its TSAPs, but a profile needs rack and slot all the same.
  Say("SPS-Rack...: " + Decimal(way.Rack));
  Say("SPS-Slot...: " + Decimal(way.Slot));
  if (way.Logo) {
    Say("SPS-Type...: LOGO!");
    Say("SPS-Local..: " + TsapText(way.LocalTsap));
    Say("SPS-Remote.: " + TsapText(way.RemoteTsap));
    return;
  }
  Say("SPS-Type...: " + (family.empty() ? std::string("S7") : family));
  SayConnectionLine(connectionType);
  // A CPU that gives its state can be watched for leaving RUN.
  if (attempt.Identity.StateGiven) {
    SayLookupAdvice();
    Say("CPU-State..: RUN");
  }
  if (KeepsValuesOnly(attempt.Identity)) SayValueLineExample(family);
  SayLimitExample(KeepsValuesOnly(attempt.Identity) ? "* DB1.DBD2: Oven;C;Real"
                                                    : "* Z0: Parts good;pcs;Int");
}

}  // namespace

void RunDiscovery(RunState& state, const std::vector<std::string>& parameters) {
  state.ExitStatus = 1;
  if (parameters.size() != 1) {
    Say("Usage: " + state.ProgramName + " --discover ADDRESS");
    return;
  }
  std::string given = Trimmed(parameters[0]);
  // Read as the sensor reads a profile's address: leading zeros as decimal.
  std::string address = PlainAddress(given);
  if (LooksLikeDottedAddress(given) && !IsIpv4Address(given)) {
    Say("\"" + given + "\" is no IPv4 address (four numbers with dots, e.g. 192.168.0.10).");
    return;
  }
  if (!LooksLikeDottedAddress(given) && !ResolveIpv4(given, address)) {
    Say("The host name " + given + " does not resolve to an IPv4 address here.");
    return;
  }
  Say(state.ProgramName + " " + state.Version + " looks for the way to the PLC at " + address +
      (address == given ? "" : " (" + given + ")"));
  long long start = MonotonicMilliseconds();
  PortAnswer answer = TestTcpPort(address, S7Port, PortTestLimitMs);
  std::string took = " (" + Decimal(MonotonicMilliseconds() - start) + " ms)";
  if (answer == PortAnswer::Refused) {
    Say("Port 102: refused" + took +
        ". Nothing listens there: check the address, and that the "
        "device is an S7 PLC or a LOGO!.");
    return;
  }
  if (answer == PortAnswer::HostUnreachable || answer == PortAnswer::NetworkUnreachable) {
    Say("Port 102: " + PortAnswerText(answer) + took + ". Hint: " + UnreachableHint(address));
    return;
  }
  if (answer == PortAnswer::Silent) {
    Say("Port 102: no answer within " + Decimal(PortTestLimitMs) +
        " ms. A firewall drops the connection (port 102/TCP must be open), the device is off, "
        "or no device has this address.");
    return;
  }
  Say("Port 102: accepts connections" + took);

  Choice choice;
  for (const Way& way : Ways) Weigh(choice, way, TryWay(state, way, address, true));
  // A CPU may sit in any slot of its rack; a device that answered nothing so
  // far will not answer the other slots either.
  if (!choice.Found && !choice.AllSilent) {
    int lastCode = 0;
    for (int slot = 0; slot <= HighestSlot && !choice.Found; ++slot) {
      if (IsListedSlot(slot)) continue;
      Way way = {"S7, rack 0, slot " + Decimal(slot), false, 0, slot, 0, 0};
      Attempt attempt = TryWay(state, way, address, false);
      lastCode = attempt.Code;
      Weigh(choice, way, attempt);
    }
    if (!choice.Found) {
      Say("S7, rack 0, every other slot up to " + Decimal(HighestSlot) + ": refused (" +
          LibraryText(lastCode) + ")");
    }
  }
  // A CPU whose one PG connection an engineer's laptop holds refuses every
  // PG but takes an OP. Only now: an OP to slot 0 asks for the TSAP of a
  // LOGO! 8, which the LOGO! ways above have tried already.
  for (const Way& way : Ways) {
    if (choice.Found || choice.AllSilent || way.Logo) continue;
    Way asOp = way;
    asOp.Label += " as OP";
    asOp.ConnectionType = CONNTYPE_OP;
    Weigh(choice, asOp, TryWay(state, asOp, address, true));
  }
  if (!choice.Found && choice.AllSilent) {
    Say("");
    Say("No way tried connects, and the device never answered a connection request: it takes "
        "TCP connections on port 102 but may be a CPU with no free connection left (close "
        "another program's connection to it, such as TIA Portal, STEP 7 or an HMI, or wait "
        "until the CPU drops it, then try again), or a device that is no S7 PLC.");
    return;
  }
  if (!choice.Found) {
    Say("");
    Say("No way tried connects. The device answers on port 102 but refuses S7 connections in "
        "every slot of rack 0 and with the usual LOGO! TSAPs. Try next: a CPU in another rack "
        "(write SPS-Rack...: and SPS-Slot...: as the hardware configuration shows them and run "
        "--check), a LOGO! with TSAPs of its own (its server connection in LOGO!Soft Comfort "
        "names them: " +
        LogoTsapGuidance() +
        "), or fewer programs connected to the CPU at once; it may also be another kind of "
        "device.");
    return;
  }
  word connectionType = 0;
  if (!choice.Chosen.Logo) connectionType = SayConnectionTypes(state, choice.Chosen, address);
  SayProfileHead(choice.Chosen, choice.ChosenAttempt, address, connectionType);
  state.ExitStatus = 0;
}
