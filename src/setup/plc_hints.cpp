#include "setup/plc_hints.h"

#include "base/text.h"
#include "plc/plc_connection.h"
#include "profile/value_line.h"

namespace {

// The library keeps its ISO-on-TCP errors in these bits of a code, its
// client's (the PLC's answer) in the bits above.
constexpr unsigned IsoBits = 0x000F0000u;
constexpr unsigned ClientBits = 0xFFF00000u;

const char* const Discover = "run \"Vantrel --discover ";

std::string HexByte(int value) {
  static const char digits[] = "0123456789ABCDEF";
  return std::string{digits[(value >> 4) & 0xF], digits[value & 0xF]};
}

}  // namespace

bool IsNoAnswer(int code) {
  unsigned bits = static_cast<unsigned>(code);
  return (bits & ClientBits) == 0 &&
         ((bits & IsoBits) == errIsoRecvPacket || (bits & IsoBits) == 0) &&
         (bits & 0xFFFFu) == static_cast<unsigned>(SocketTimeoutError());
}

std::string ConnectHint(int code, bool logo, const std::string& address) {
  unsigned bits = static_cast<unsigned>(code);
  if (code == TcpInvalidAddress) {
    return "the address must be an IPv4 address in dots, at most 15 characters "
           "(e.g. 192.168.0.10), or Host= a host name";
  }
  if ((bits & ClientBits) == errNegotiatingPDU) {
    return "the PLC accepted the connection but not the PDU negotiation: it may not be an S7 "
           "CPU, or it has no free connection left";
  }
  if (IsNoAnswer(code)) {
    return "the device at " + address +
           " takes TCP connections on port 102 but never answered the S7 connection request: "
           "a CPU with no free connection left (close another program's connection to it, or "
           "wait until the CPU drops it), or a device that is no S7 PLC" +
           (logo ? std::string("; a LOGO! may also stay silent for TSAPs that match none of "
                               "its server connections: ") +
                       LogoTsapGuidance()
                 : std::string());
  }
  if ((bits & IsoBits) != 0) {
    std::string which =
        logo ? "the TSAPs do not match the LOGO!'s server connection: " + LogoTsapGuidance()
             : "wrong rack or slot (S7-300: 0 and 2; S7-400: 0 and 2 to 4; "
               "S7-1200/1500: 0 and 0 or 1), the CPU's one connection for a programming "
               "device is taken when the run connects as a PG (Connection.: OP connects as an "
               "operator panel), or the PLC is a LOGO!, which is reached by TSAPs "
               "(SPS-Type...: LOGO!)";
    std::string malformed =
        (bits & IsoBits) == errIsoInvalidPDU
            ? "; \"Bad PDU format\" is also what a reply that is no S7 at all gives, from a "
              "device that is no S7 PLC"
            : "";
    return "the PLC answers on port 102 but refused the S7 connection: " + which + malformed +
           "; " + Discover + address + "\" to find the right values";
  }
  if (IsLinkFailure(code)) {
    return "no S7 connection to " + address +
           ": check the address, that port 102/TCP is open in every firewall between here "
           "and the PLC, and that the device is an S7 PLC or a LOGO!";
  }
  return "";
}

std::string LogoTsapGuidance() {
  return "in LOGO!Soft Comfort, the server connection's TSAP under Remote Properties (Client) "
         "goes into SPS-Local..: (the sensor's side), the one under Local Properties (This "
         "Device) into SPS-Remote.: (e.g. 01.00 and 02.00); with the two the other way round, "
         "swap them";
}

std::string PortAnswerText(PortAnswer answer) {
  switch (answer) {
    case PortAnswer::HostUnreachable:
      return "no route to the host";
    case PortAnswer::NetworkUnreachable:
      return "network unreachable";
    default:
      return "";
  }
}

std::string UnreachableHint(const std::string& address) {
  return "this machine or a router on the way knows no way to " + address +
         ": check the address, and this machine's address, subnet mask and gateway; a router "
         "or firewall may also answer so for a device that is off";
}

std::string ReadHint(int code, int negotiatedPdu) {
  unsigned bits = static_cast<unsigned>(code);
  switch (bits & ClientBits) {
    case errCliItemNotAvailable:
    case errCliAddressOutOfRange:
      return "the CPU has no S7 counters there: an S7-1200 or S7-1500 has no counter area at "
             "all (its counts live in data blocks): read them by value lines (* DB5.DBW4: "
             "Parts good;pcs;Int) and leave out Strt= and No=, which ask for the counter area; "
             "value lines are read without them. On an S7-300/400, check Strt= and No= against "
             "the CPU's counters";
    case errCliFunNotAvailable:
    case errCliFunctionRefused:
      return "the CPU refuses reads from outside, as an S7-1200/1500 does with PUT/GET access "
             "disabled: in TIA Portal, CPU properties, Protection & Security, Connection "
             "mechanisms, tick \"Permit access with PUT/GET communication from remote "
             "partner\" and download the configuration";
    case errCliNeedPassword:
      return "the CPU is protected by a password against reads: lower its protection level";
    case errCliSizeOverPDU:
      return "the negotiated PDU of " + Decimal(negotiatedPdu) +
             " bytes holds no counter: the PLC or a gateway limits it too far";
    case errCliInvalidPlcAnswer:
      return "the PLC's answer was not understood: it may be no S7 CPU";
    default:
      break;
  }
  if ((bits & IsoBits) == errIsoInvalidPDU) {
    return "the PLC's reply was malformed (no well-formed S7 reply to the request): it may be "
           "no S7 CPU, or a device on the way changes the replies";
  }
  if ((bits & IsoBits) != 0 || IsLinkFailure(code)) {
    return "the link failed during the read: the PLC or the network dropped it";
  }
  return "";
}

bool IsMissingCounterArea(int code) {
  unsigned client = static_cast<unsigned>(code) & ClientBits;
  return client == errCliItemNotAvailable || client == errCliAddressOutOfRange;
}

std::string WindowBesideValueLinesHint() {
  return "the CPU has no S7 counters there, as an S7-1200 or S7-1500 has no counter area: "
         "leave out Strt= and No=; this profile's value lines are read without them, and the "
         "counter area is then never asked for (in PRTG the parameters are the profile's name "
         "alone)";
}

std::string ValueReadHint(int code, const ValueLine& value, const std::string& refused, bool logo,
                          int negotiatedPdu) {
  unsigned bits = static_cast<unsigned>(code);
  std::string where = AreaDescription(value, logo);
  bool dataBlock = value.Area == ValueArea::DataBlock && !(logo && value.Block == 1);
  std::string block = "DB" + Decimal(value.Block);
  switch (bits & ClientBits) {
    case errCliAddressOutOfRange:
      if (value.Area == ValueArea::Timer) {
        return "the CPU refused the reads of " + refused +
               ": it has fewer timers; check the timers' numbers against this CPU's, whose "
               "count differs by model";
      }
      if (dataBlock) {
        return "the CPU refused the reads of " + refused + ": " + block +
               " lets no client read these bytes by absolute address. An S7-1200/1500 reads a "
               "data block so only with optimized access off: in TIA Portal, " +
               block +
               "'s properties, Attributes, untick \"Optimized block access\", compile and "
               "download; the DB editor's Offset column then shows the byte each value begins "
               "at (offset 4.0: DBW4, DBD4 or DBB4; 0.3: DBX0.3). Or the bytes lie past the "
               "DB's end: its last offset and the value's width must fit";
      }
      return "the CPU refused the reads of " + refused + ": the bytes lie past the end of the " +
             where +
             ": check the addresses against the memory of this CPU, whose size differs by "
             "model";
    case errCliItemNotAvailable:
      if (dataBlock) {
        return "the CPU has no " + block + " (it refused the reads of " + refused +
               "): check the DB's number in TIA Portal (its properties, General), and that it "
               "is downloaded; an instance DB (of an IEC counter or a function block) exists "
               "only once its block is called and downloaded";
      }
      if (value.Area == ValueArea::Timer) {
        return "the CPU has no timer area (it refused the reads of " + refused +
               "): an S7-1200 or S7-1500 keeps its IEC timers (TON, TOF, TP) in data blocks; "
               "read a timer's elapsed time ET as a Time value line at the offset TIA Portal's "
               "DB editor shows for it (* DB7.DBD4: Cure;ms;Time), with the DB's optimized "
               "access off";
      }
      return "the CPU has no " + where + " to read (it refused the reads of " + refused + ")";
    case errCliFunNotAvailable:
    case errCliFunctionRefused:
      return "the CPU refuses reads from outside, as an S7-1200/1500 does with PUT/GET access "
             "off: in TIA Portal, CPU properties, Protection & Security, Connection mechanisms, "
             "tick \"Permit access with PUT/GET communication from remote partner\" and "
             "download the configuration";
    case errCliSizeOverPDU:
      return "a reply within the negotiated PDU of " + Decimal(negotiatedPdu) +
             " bytes holds not every value: the PLC or a gateway limits it too far";
    default:
      break;
  }
  return ReadHint(code, negotiatedPdu);
}

std::string CpuStateReadHint(int code) {
  if (static_cast<unsigned>(code) == errIsoInvalidPDU) {
    return "the answer to the list of the CPU's operating state (0424) is no such list (another "
           "list or index, no record, records of another length than its 20 bytes, or "
           "malformed), and the state is never read from it: a CP or gateway may answer for the "
           "CPU, or a device on the way changes the replies; leave out the CPU-State..: line for "
           "such a device";
  }
  if (IsNoAnswer(code) || IsLinkFailure(code)) return ReadHint(code, 0);
  return "the CPU does not give its operating state (the system status list 0424, which a "
         "LOGO! and some gateways and CPs do not keep): leave out the CPU-State..: line";
}

std::string ValueDecodeHint(const ValueLine& value) {
  if (value.Type == ValueType::Bcd) {
    bool doubleWord = value.Width == 4;
    return std::string(
               "a BCD number is a sign digit (0 positive, F negative) and digits 0 to "
               "9, as I_BCD writes it: if the ") +
           (doubleWord ? "double word holds a binary number, write DInt or DWord"
                       : "word holds a binary number, write Int or Word") +
           " as the line's type";
  }
  if (value.Type == ValueType::S5Time) {
    return "an S5Time holds three BCD digits 0 to 9 below its time base: if the word holds a "
           "binary number, write Int or Word as the line's type";
  }
  if (value.Type == ValueType::LReal) {
    return "no number is kept at " + value.Address +
           " as an LReal: check the offset (TIA Portal's Offset column) and the type; an LInt "
           "or ULInt read as LReal, or an offset between two values, gives such bytes";
  }
  return "no number is kept at " + value.Address +
         " as a Real: check the offset (TIA Portal's Offset column) and the type; a DInt or "
         "DWord read as Real, or an offset between two values, gives such bytes";
}

namespace {

// The family a module type name such as "CPU 315-2 PN/DP" or "CPU 1214C
// DC/DC/DC" names by its number; "" when it names none known.
std::string FamilyOfModuleType(const std::string& moduleType) {
  std::string name = Trimmed(moduleType);
  if (!StartsWith(name, "CPU ")) return "";
  std::string number = name.substr(4);
  size_t digits = number.find_first_not_of("0123456789");
  if (digits == std::string::npos) digits = number.size();
  // S7-200 SMART CPUs are named by letters: "CPU SR20", "CPU ST40".
  if (digits == 0) return StartsWith(number, "S") || StartsWith(number, "C") ? "S7-200 SMART" : "";
  if (digits == 4 && StartsWith(number, "12")) return "S7-1200";
  if (digits == 4 && StartsWith(number, "15")) return "S7-1500";
  if (digits == 3 && number[0] == '2') return "S7-200";
  if (digits == 3 && number[0] == '3') return "S7-300";
  if (digits == 3 && number[0] == '4') return "S7-400";
  return "";
}

}  // namespace

std::string FamilyOfCpu(const std::string& moduleType, const std::string& orderCode) {
  std::string family = FamilyOfModuleType(moduleType);
  if (!family.empty()) return family;
  // Without a module name the order code tells only some families apart:
  // S7-200, S7-200 SMART and S7-1200 codes all begin "6ES7 2".
  std::string code = Trimmed(orderCode);
  if (!StartsWith(code, "6ES7 ") || code.size() < 6) return "";
  switch (code[5]) {
    case '3':
      return "S7-300";
    case '4':
      return "S7-400";
    case '5':
      return "S7-1500";
    default:
      return "";
  }
}

std::string HexWord(int value) { return HexByte(value >> 8) + HexByte(value & 0xFF); }

std::string TsapText(int tsap) { return HexByte(tsap >> 8) + "." + HexByte(tsap & 0xFF); }

int RackSlotTsap(int connectionType, int rack, int slot) {
  return ((connectionType & 0xFF) << 8) + rack * 0x20 + slot;
}
