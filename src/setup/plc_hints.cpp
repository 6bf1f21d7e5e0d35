#include "setup/plc_hints.h"

#include "plc/plc_connection.h"
#include "run/text.h"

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
  if ((bits & IsoBits) != 0) {
    std::string which = logo ? "the TSAPs (SPS-Local.. and SPS-Remote.) do not match the LOGO!'s "
                               "server connection"
                             : "wrong rack or slot (S7-300: 0 and 2; S7-400: 0 and 2 to 4; "
                               "S7-1200/1500: 0 and 0 or 1), or the PLC is a LOGO!, which is "
                               "reached by TSAPs (SPS-Type...: LOGO!)";
    return "the PLC answers on port 102 but refused the S7 connection: " + which + "; " + Discover +
           address + "\" to find the right values";
  }
  if (IsLinkFailure(code)) {
    return "no S7 connection to " + address +
           ": check the address, that port 102/TCP is open in every firewall between here "
           "and the PLC, and that the device is an S7 PLC or a LOGO!";
  }
  return "";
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
             "all (its counters are IEC counters in data blocks); read them from the CPU that "
             "counts, or check Strt= and No= against the CPU's counters";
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
  if ((bits & IsoBits) != 0 || IsLinkFailure(code)) {
    return "the link failed during the read: the PLC or the network dropped it";
  }
  return "";
}

std::string FamilyOfOrderCode(const std::string& orderCode) {
  std::string code = Trimmed(orderCode);
  if (!StartsWith(code, "6ES7 ") || code.size() < 6) return "";
  switch (code[5]) {
    case '2':
      return "S7-1200";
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
