#include "options.h"

#include <arpa/inet.h>

#include <algorithm>
#include <fstream>

#include "plcsim_faults.h"

namespace plcsim {

namespace {

// The argument after an option, or a UsageError when the line ends early.
const std::string& OptionValue(const std::vector<std::string>& args, std::size_t& index) {
  if (index + 1 >= args.size()) throw UsageError("option " + args[index] + " needs a value");
  return args[++index];
}

int ParseBoundedInt(const std::string& option, const std::string& text, int max, int min = 0) {
  long value = -1;
  if (!text.empty() && text.size() <= 9 &&
      text.find_first_not_of("0123456789") == std::string::npos) {
    value = std::stol(text);
  }
  if (value < min || value > max) {
    throw UsageError("option " + option + " needs a decimal number " + std::to_string(min) + ".." +
                     std::to_string(max) + ", not '" + text + "'");
  }
  return static_cast<int>(value);
}

// The number of a counter read on a link, counted from 1.
int ParseReadNumber(const std::string& option, const std::string& text) {
  return ParseBoundedInt(option, text, 1000 * 1000, 1);
}

// "K:C": the K-th read reply carries C counters.
void ParseShortReply(const std::string& option, const std::string& text, LinkFaults& faults) {
  const std::size_t colon = text.find(':');
  if (colon == std::string::npos) {
    throw UsageError("option " + option + " needs K:C (read K carries C counters), not '" + text +
                     "'");
  }
  faults.ShortReplyAt = ParseReadNumber(option, text.substr(0, colon));
  faults.ShortReplyCounters = ParseBoundedInt(option, text.substr(colon + 1), 65535);
}

// "S,S*N,...": ISO payload sizes, S*N standing for N fragments of S bytes.
std::vector<std::size_t> ParseFragmentSizes(const std::string& option, const std::string& text) {
  constexpr int kPayloadBuffer = 4096;
  // Snap7 refuses a reply in more fragments than this anyway.
  constexpr int kMostFragments = 64;
  std::vector<std::size_t> sizes;
  std::size_t total = 0;
  std::size_t from = 0;
  while (from <= text.size()) {
    std::size_t comma = text.find(',', from);
    if (comma == std::string::npos) comma = text.size();
    const std::string part = text.substr(from, comma - from);
    const std::size_t star = part.find('*');
    const int size = ParseBoundedInt(option, part.substr(0, star), kPayloadBuffer);
    const int times = star == std::string::npos
                          ? 1
                          : ParseBoundedInt(option, part.substr(star + 1), kMostFragments, 1);
    for (int i = 0; i < times; ++i) sizes.push_back(static_cast<std::size_t>(size));
    total += static_cast<std::size_t>(size) * static_cast<std::size_t>(times);
    from = comma + 1;
  }
  if (total == 0 || total > kPayloadBuffer || sizes.size() > kMostFragments) {
    throw UsageError("option " + option + " needs at most " + std::to_string(kMostFragments) +
                     " sizes adding up to 1.." + std::to_string(kPayloadBuffer) + ", not '" + text +
                     "'");
  }
  return sizes;
}

// A TSAP as 4 hex digits, e.g. 0102 (a PG connection to rack 0, slot 2).
int ParseTsap(const std::string& option, const std::string& text, const std::string& list) {
  if (text.size() != 4 || text.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) {
    throw UsageError("option " + option + " needs TSAPs of 4 hex digits, REMOTE or LOCAL/REMOTE, " +
                     "separated by commas, not '" + list + "'");
  }
  return std::stoi(text, nullptr, 16);
}

// "REMOTE,LOCAL/REMOTE,...".
std::vector<AcceptedTsap> ParseTsapList(const std::string& option, const std::string& text) {
  std::vector<AcceptedTsap> accepted;
  std::size_t from = 0;
  while (from <= text.size()) {
    std::size_t comma = text.find(',', from);
    if (comma == std::string::npos) comma = text.size();
    const std::string part = text.substr(from, comma - from);
    const std::size_t slash = part.find('/');
    AcceptedTsap pair;
    if (slash == std::string::npos) {
      pair.Remote = ParseTsap(option, part, text);
    } else {
      pair.Local = ParseTsap(option, part.substr(0, slash), text);
      pair.Remote = ParseTsap(option, part.substr(slash + 1), text);
    }
    accepted.push_back(pair);
    from = comma + 1;
  }
  return accepted;
}

// "ORDER CODE;MODULE TYPE NAME", each as long as the CPU's lists hold at most.
CpuIdentity ParseIdentity(const std::string& option, const std::string& text) {
  const std::size_t semicolon = text.find(';');
  CpuIdentity identity;
  if (semicolon != std::string::npos) {
    identity.OrderCode = text.substr(0, semicolon);
    identity.ModuleTypeName = text.substr(semicolon + 1);
  }
  const auto printable = [](const std::string& part) {
    return std::all_of(part.begin(), part.end(), [](char c) { return c >= 0x20 && c <= 0x7E; });
  };
  if (identity.OrderCode.empty() || identity.OrderCode.size() > kOrderCodeSize ||
      identity.ModuleTypeName.empty() || identity.ModuleTypeName.size() > kModuleTypeNameSize ||
      identity.ModuleTypeName.find(';') != std::string::npos || !printable(text)) {
    throw UsageError("option " + option + " needs 'ORDER CODE;MODULE TYPE NAME' of at most " +
                     std::to_string(kOrderCodeSize) + " and " +
                     std::to_string(kModuleTypeNameSize) + " printable characters, not '" + text +
                     "'");
  }
  return identity;
}

unsigned char ParseHexByte(const std::string& option, const std::string& text) {
  if (text.size() != 2 || text.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) {
    throw UsageError("option " + option + " needs two hex digits, not '" + text + "'");
  }
  return static_cast<unsigned char>(std::stoi(text, nullptr, 16));
}

// "HH" for every item, "HH:N" for item N alone.
void ParseItemCode(const std::string& option, const std::string& text, LinkFaults& faults) {
  constexpr int kMostItems = 20;
  const std::size_t colon = text.find(':');
  faults.ItemCode = ParseHexByte(option, text.substr(0, colon));
  if (colon != std::string::npos) {
    faults.ItemCodeNth = ParseBoundedInt(option, text.substr(colon + 1), kMostItems, 1);
  }
}

// "HH" for the read replies, "HH:clock", "HH:szl" or "HH:setup" for those
// replies instead.
HeaderFault ParseHeaderFault(const std::string& option, const std::string& text) {
  const std::size_t colon = text.find(':');
  HeaderFault fault;
  fault.Value = ParseHexByte(option, text.substr(0, colon));
  if (colon == std::string::npos) return fault;
  const std::string target = text.substr(colon + 1);
  if (target == "clock") {
    fault.Target = HeaderTarget::kClock;
  } else if (target == "szl") {
    fault.Target = HeaderTarget::kSzl;
  } else if (target == "setup") {
    fault.Target = HeaderTarget::kSetup;
  } else {
    throw UsageError("option " + option + " needs HH, HH:clock, HH:szl or HH:setup, not '" + text +
                     "'");
  }
  return fault;
}

// A signed number of items, never 0: -20..-1 or 1..255.
int ParseItemCountOff(const std::string& option, const std::string& text) {
  constexpr int kMostItems = 20;
  const bool fewer = !text.empty() && text[0] == '-';
  const int off =
      ParseBoundedInt(option, fewer ? text.substr(1) : text, fewer ? kMostItems : 255, 1);
  return fewer ? -off : off;
}

SzlFault ParseSzlFault(const std::string& option, const std::string& text) {
  if (text == "empty") return SzlFault::kEmpty;
  if (text == "beyond") return SzlFault::kBeyond;
  if (text == "endless") return SzlFault::kEndless;
  if (text == "short") return SzlFault::kShort;
  throw UsageError("option " + option + " needs empty, beyond, endless or short, not '" + text +
                   "'");
}

// A mode by its name, or the byte as the CPU sends it.
int ParseRunState(const std::string& option, const std::string& text) {
  const std::pair<const char*, int> modes[] = {{"run", kRunModeByte}, {"stop", 0x04},
                                               {"unknown", 0x00},     {"startup", 0x05},
                                               {"hold", 0x0A},        {"defect", 0x0D}};
  for (const auto& [name, byte] : modes) {
    if (text == name) return byte;
  }
  if (text.size() == 2 && text.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos) {
    return ParseHexByte(option, text);
  }
  throw UsageError("option " + option +
                   " needs run, stop, unknown, startup, hold, defect or two hex digits, not '" +
                   text + "'");
}

// "id:HHHH", "index:HHHH", "records:N", "record-length:N" or "cut:N".
StateListFault ParseStateListFault(const std::string& option, const std::string& text) {
  const std::size_t colon = text.find(':');
  const std::string kind = text.substr(0, colon);
  const std::string value = colon == std::string::npos ? "" : text.substr(colon + 1);
  StateListFault fault;
  const bool word =
      value.size() == 4 && value.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos;
  if ((kind == "id" || kind == "index") && word) {
    fault.Change = kind == "id" ? StateListFault::kListId : StateListFault::kIndex;
    fault.Value = std::stoi(value, nullptr, 16);
    return fault;
  }
  if (kind == "records" || kind == "record-length") {
    fault.Change = kind == "records" ? StateListFault::kRecords : StateListFault::kRecordLength;
    fault.Value = ParseBoundedInt(option, value, 65535);
    return fault;
  }
  if (kind == "cut") {
    fault.Change = StateListFault::kCut;
    fault.Value = ParseBoundedInt(option, value, 19, 1);
    return fault;
  }
  throw UsageError("option " + option +
                   " needs id:HHHH, index:HHHH, records:N, record-length:N or cut:N, not '" + text +
                   "'");
}

// A counter token "k=v" or a memory token "ADDRESS=VALUE", told apart by
// their first character.
void ApplyToken(const std::string& token, SimulatorOptions& options) {
  if (IsMemoryToken(token)) {
    ApplyMemoryToken(token, options.Memory);
  } else {
    ApplyValueToken(token, false, options.Counters);
  }
}

// The whitespace-separated tokens of a file, in order.
void ApplyValuesFile(const std::string& path, SimulatorOptions& options) {
  std::ifstream file(path);
  if (!file) throw std::invalid_argument("cannot read values file '" + path + "'");
  std::string token;
  while (file >> token) ApplyToken(token, options);
  if (file.bad()) throw std::invalid_argument("cannot read values file '" + path + "'");
}

// PG, OP and S7 Basic connections to rack 0, slot N.
void PlaceInSlot(int slot, CpuConduct& conduct) {
  conduct.AcceptTsaps.clear();
  for (int type = 1; type <= 3; ++type) conduct.AcceptTsaps.push_back({-1, type << 8 | slot});
}

// The CPU models it plays beyond the Snap7 server's own S7-300: each is the
// sum of the switches that describe it, so a later switch still changes it.
void PlayCpu(const std::string& option, const std::string& model, SimulatorOptions& options) {
  if (model != "s7-1200")
    throw UsageError("option " + option + " needs s7-1200, not '" + model + "'");
  // Its counters and timers are IEC ones in data blocks: there is neither a
  // counter nor a timer area.
  options.Reads.NoCounterArea = true;
  options.Reads.NoTimerArea = true;
  PlaceInSlot(1, options.Conduct);
  options.Conduct.Identity = CpuIdentity{"6ES7 214-1AG40-0XB0", "CPU 1214C DC/DC/DC"};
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
        ApplyValuesFile(OptionValue(args, i), options);
      } else if (arg == kSet) {
        ApplyToken(OptionValue(args, i), options);
      } else if (arg == kDb) {
        DeclareDataBlock(OptionValue(args, i), options.Memory);
      } else if (arg == kOptimizedDb) {
        DeclareOptimizedBlock(OptionValue(args, i), options.Memory);
      } else if (arg == kCpu) {
        PlayCpu(arg, OptionValue(args, i), options);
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
      } else if (arg == kClockUnset) {
        options.Links.ClockUnset = true;
      } else if (arg == kDropOnRead) {
        options.Links.DropOnRead = true;
      } else if (arg == kSilent) {
        options.Links.Silent = true;
      } else if (arg == kSilentAfterConnect) {
        options.Links.SilentAfterConnect = true;
      } else if (arg == kGarbage) {
        options.Links.GarbageAtConnect = true;
      } else if (arg == kGarbageAfterConnect) {
        options.Links.GarbageAfterConnect = true;
      } else if (arg == kCloseAfterIso) {
        options.Links.CloseAfterIso = true;
      } else if (arg == kNegotiatePdu) {
        options.Links.NegotiatePdu = ParseBoundedInt(arg, OptionValue(args, i), 65535);
      } else if (arg == kShortReply) {
        ParseShortReply(arg, OptionValue(args, i), options.Links);
      } else if (arg == kWrongLength) {
        options.Links.WrongLengthAt = ParseReadNumber(arg, OptionValue(args, i));
      } else if (arg == kItemOverclaim) {
        options.Links.ItemOverclaim = true;
      } else if (arg == kFragments) {
        options.Links.Fragments = ParseBoundedInt(arg, OptionValue(args, i), 64, 1);
      } else if (arg == kDuplicateReply) {
        options.Links.DuplicateReply = true;
      } else if (arg == kClockFragments) {
        options.Links.ClockFragments = ParseFragmentSizes(arg, OptionValue(args, i));
      } else if (arg == kMutate) {
        options.Links.MutateSeed = ParseBoundedInt(arg, OptionValue(args, i), 999999999);
      } else if (arg == kDripMs) {
        options.Links.DripMs = ParseBoundedInt(arg, OptionValue(args, i), 60 * 1000);
      } else if (arg == kItemOverlong) {
        options.Links.ItemOverlong = ParseBoundedInt(arg, OptionValue(args, i), 1000, 1);
      } else if (arg == kItemCode) {
        ParseItemCode(arg, OptionValue(args, i), options.Links);
      } else if (arg == kItemShort) {
        options.Links.ItemShort = ParseBoundedInt(arg, OptionValue(args, i), 1000, 1);
      } else if (arg == kItemTransport) {
        options.Links.ItemTransport = ParseHexByte(arg, OptionValue(args, i));
      } else if (arg == kNoPad) {
        options.Links.NoPad = true;
      } else if (arg == kItemCountOff) {
        options.Links.ItemCountOff = ParseItemCountOff(arg, OptionValue(args, i));
      } else if (arg == kReplyPduType) {
        options.Links.ReplyPduType = ParseHeaderFault(arg, OptionValue(args, i));
      } else if (arg == kReplyProtocolId) {
        options.Links.ReplyProtocolId = ParseHeaderFault(arg, OptionValue(args, i));
      } else if (arg == kLogReads) {
        options.Links.LogReads = true;
      } else if (arg == kSetupReplyToReads) {
        options.Links.SetupReplyToReads = true;
      } else if (arg == kStrayBytes) {
        options.Links.StrayBytes = ParseBoundedInt(arg, OptionValue(args, i), 65535, 1);
      } else if (arg == kOverflowingFragment) {
        options.Links.OverflowingFragment = true;
      } else if (arg == kCutShortReply) {
        options.Links.CutShortReply = true;
      } else if (arg == kHostileSzl) {
        options.Links.Szl = ParseSzlFault(arg, OptionValue(args, i));
      } else if (arg == kStateList) {
        options.Links.StateList = ParseStateListFault(arg, OptionValue(args, i));
      } else if (arg == kAcceptTsap) {
        options.Conduct.AcceptTsaps = ParseTsapList(arg, OptionValue(args, i));
      } else if (arg == kPgTaken) {
        options.Conduct.PgTaken = true;
      } else if (arg == kLogConnects) {
        options.Links.LogConnects = true;
      } else if (arg == kNoCounterArea) {
        options.Reads.NoCounterArea = true;
      } else if (arg == kNoTimerArea) {
        options.Reads.NoTimerArea = true;
      } else if (arg == kPutGetOff) {
        options.Conduct.PutGetOff = true;
      } else if (arg == kIdentity) {
        options.Conduct.Identity = ParseIdentity(arg, OptionValue(args, i));
      } else if (arg == kNoIdentity) {
        options.Conduct.NoIdentity = true;
      } else if (arg == kDropIdentity) {
        options.Conduct.DropIdentity = true;
      } else if (arg == kNoStateList) {
        options.Conduct.NoStateList = true;
      } else if (arg == kSlot) {
        PlaceInSlot(ParseBoundedInt(arg, OptionValue(args, i), 31), options.Conduct);
      } else if (arg == kRunState) {
        options.ModeByte = ParseRunState(arg, OptionValue(args, i));
      } else if (arg.rfind("-", 0) == 0) {
        throw UsageError("unknown option '" + arg + "'");
      } else {
        ApplyToken(arg, options);
      }
    } catch (const std::invalid_argument& error) {
      throw UsageError(error.what());
    }
  }
  return options;
}

std::string ProgramName(const char* argv0) {
  const std::string path = argv0 == nullptr ? "" : argv0;
  const std::string name = path.substr(path.find_last_of('/') + 1);
  return name.empty() ? "plcsim" : name;
}

std::string UsageText(const std::string& program) {
  struct Switch {
    std::string Usage;
    const char* Effect;
  };
  const Switch switches[] = {
      {kFailRead, "answer every read with an error item"},
      {std::string(kDelayMs) + " N", "answer every read request N ms late"},
      {kRefuse, "cut every connection at its ISO connection request"},
      {kRefuseFirst, "the same for the first connection that asks anything only"},
      {kSilent, "accept connections and never answer nor close them"},
      {kSilentAfterConnect, "answer nothing after the PDU negotiation"},
      {kGarbage, "answer every request with bytes that are no TPKT"},
      {kGarbageAfterConnect, "the same after the PDU negotiation"},
      {kCloseAfterIso, "cut the link at the setup communication request"},
      {kDropOnClock, "cut the link at the clock request"},
      {kClockUnset, "answer the clock with zeros for date and time"},
      {kDropOnRead, "cut the link at the first counter read"},
      {std::string(kNegotiatePdu) + " N", "make the negotiated PDU length N"},
      {std::string(kShortReply) + " K:C", "read K is answered with only C counters"},
      {std::string(kWrongLength) + " K", "read K's TPKT length claims bytes that never come"},
      {kItemOverclaim, "every read reply's data item claims 16 bytes it lacks"},
      {std::string(kFragments) + " N", "send every S7 reply in N ISO fragments"},
      {kDuplicateReply, "send every read reply twice"},
      {std::string(kClockFragments) + " S,S*N", "send the clock reply in fragments of these sizes"},
      {std::string(kMutate) + " SEED", "change one reply per connection, chosen by SEED"},
      {std::string(kDripMs) + " N", "hand out every reply a byte at a time, N ms apart"},
      {std::string(kItemOverlong) + " N",
       "every read reply's item carries N bytes more than asked"},
      {std::string(kItemCode) + " HH[:N]",
       "read reply items' return code is HH (hex), or item N's"},
      {std::string(kItemShort) + " N", "every read reply's item carries N bytes less than asked"},
      {std::string(kItemTransport) + " HH", "every read reply's item transport size is HH (hex)"},
      {kNoPad, "read reply items of odd length lack their fill byte"},
      {std::string(kItemCountOff) + " N", "read replies claim N items more (N<0: fewer)"},
      {std::string(kReplyPduType) + " HH", "read replies' S7 PDU type (ROSCTR) is HH (hex)"},
      {std::string(kReplyProtocolId) + " HH", "read replies' S7 protocol id is HH (hex)"},
      {"", "(HH:clock, HH:szl, HH:setup: those replies' instead)"},
      {kLogReads, "print a line per read request, naming its items"},
      {kLogConnects, "print a line per connection request, naming its TSAPs"},
      {kSetupReplyToReads, "answer reads as the setup communication, with their reference"},
      {std::string(kStrayBytes) + " N", "N bytes after the first read reply, then silence"},
      {kOverflowingFragment, "first read: a 3584-byte fragment, a 1000-byte header, 512 bytes"},
      {kCutShortReply, "first read: a header claiming 1000 bytes, 512 bytes, silence"},
      {std::string(kHostileSzl) + " MODE", "identity lists (SZL): empty, beyond, endless or short"},
      {std::string(kStateList) + " KIND:N", "the state list (SZL 0x0424) names list or index N,"},
      {"", "says N records or records of N bytes, or its record is cut to N"},
      {"", "(id:HHHH, index:HHHH, records:N, record-length:N, cut:N)"},
  };
  const Switch conduct[] = {
      {std::string(kAcceptTsap) + " LIST", "refuse connections to TSAPs not in LIST"},
      {"", "(REMOTE or LOCAL/REMOTE, 4 hex digits each, comma-separated)"},
      {kPgTaken, "refuse PG connections (remote TSAP 01xx); OP and Basic connect"},
      {std::string(kCpu) + " s7-1200", "an S7-1214C: no counters, rack 0 slot 1 only"},
      {std::string(kOptimizedDb) + " N", "data block N refuses absolute reads (optimized)"},
      {kNoCounterArea, "answer counter reads as a CPU without counters"},
      {kNoTimerArea, "answer timer reads as a CPU without timers"},
      {kPutGetOff, "refuse reads and writes as with PUT/GET access off"},
      {std::string(kIdentity) + " 'OC;NAME'", "report order code OC and module type NAME"},
      {kNoIdentity, "refuse the identity and status lists (SZL) as a LOGO!"},
      {kDropIdentity, "leave the identity and status lists (SZL) unanswered"},
      {kNoStateList, "refuse the operating state's list (SZL 0x0424) alone"},
      {std::string(kSlot) + " N", "sit in slot N of rack 0 (PG, OP and S7 Basic)"},
      {std::string(kRunState) + " STATE", "the operating state it reports: run, stop, unknown,"},
      {"", "startup, hold, defect, or the mode byte HH (hex)"},
  };
  std::string text =
      "usage: " + program +
      " [--address A] [--pdu N] [--values FILE] [--bcd k=v]... [k=v]...\n"
      "       [--set ADDRESS=VALUE]... [--db N:SIZE]... [fault]... [cpu]...\n"
      "Serves counter k as word k, high byte first, on A:" +
      std::to_string(kS7Port) +
      " (A defaults to 127.0.0.1);\n"
      "the Snap7 server behind it listens on A:" +
      std::to_string(kServerPort) +
      ", so both ports must be free.\n"
      "k=v sets counter k to v, decimal or 0x hex; --bcd k=v stores decimal v 0..999 as\n"
      "three BCD digits; --values FILE reads k=v and ADDRESS=VALUE tokens separated\n"
      "by whitespace. --set ADDRESS=VALUE fills data blocks (DB5.DBW4, DB5.DBX0.3),\n"
      "markers (MB, MW, MD, M1.3, 8192 bytes), inputs (IB/EB ..., 1024 bytes),\n"
      "outputs (QB/AB ..., 1024 bytes) and timers (T0 to T255, a word each); V is\n"
      "DB1. VALUE is decimal, negative for the two's complement, or 0x hex; on a D\n"
      "address also a Real (1.5, 2e3, nan, inf, -inf). --db N:SIZE makes DB N at\n"
      "least SIZE bytes; a DB exists once named.\n"
      "Faults (read K counts the counter reads of one connection from 1):\n";
  constexpr std::size_t kUsageWidth = 26;
  const auto list = [&text](const auto& options) {
    for (const Switch& option : options) {
      const std::size_t pad = kUsageWidth - std::min(option.Usage.size(), kUsageWidth - 1);
      text += "  " + option.Usage + std::string(pad, ' ') + option.Effect + "\n";
    }
  };
  list(switches);
  text += "The CPU it plays (by default an S7-300 in RUN that accepts any TSAP):\n";
  list(conduct);
  return text;
}

}  // namespace plcsim
