#include "plc/plc_connection.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "base/text.h"
#include "platform/platform.h"
#include "plc/plc_address.h"
#include "profile/profile_reader.h"
#include "report/result_output.h"
#include "report/trace_log.h"

namespace {

constexpr int RetryPauseMs = 2000;
constexpr int ErrorTextSize = 1024;
// Snap7 keeps socket errors in the low 16 bits and ISO-on-TCP errors in the
// next four; everything above is the PLC's own answer.
constexpr unsigned LinkErrorBits = 0x000FFFFFu;

// Blanks around the address in the profile are no part of it. The trace
// keeps them.
std::string LibraryAddress(const RunState& state) { return Trimmed(state.PlcAddress); }

// The same reach on every platform: no ping, and a silent port given up
// after ConnectLimitMs.
void LimitConnect(RunState& state) {
  int pingTimeout = LibraryPingTimeout(ConnectLimitMs);
  Cli_SetParam(state.PlcClient, p_i32_PingTimeout, &pingTimeout);
}

// 0, or the library's code for an unreachable peer when the PLC's port stays
// silent where the library's connect would wait on without limit.
int ProbePort(RunState& state) {
  uint16_t port = S7Port;
  Cli_GetParam(state.PlcClient, p_u16_RemotePort, &port);
  return ProbePlcPort(LibraryAddress(state), port, ConnectLimitMs);
}

// The library reads an address leniently: it keeps the first 15 characters
// of a longer text, and takes "127.0.5121" or "127.0.012001" (octal) for
// 127.0.20.1, so a typo would reach another PLC and report its counters as
// this one's. Only four plain decimal parts are handed over (a Host= name has
// become such an address by now); any other text fails as one the library
// cannot parse, without the library ever seeing it.
int ConnectByRackAndSlot(RunState& state, const std::string& address) {
  if (!IsIpv4Address(address)) return TcpInvalidAddress;
  int silent = ProbePort(state);
  if (silent != 0) return silent;
  return Cli_ConnectTo(state.PlcClient, address.c_str(), state.Rack, state.Slot);
}

int ConnectByTsaps(RunState& state, const std::string& address, int local, int remote) {
  if (!IsIpv4Address(address)) return TcpInvalidAddress;
  Cli_SetConnectionParams(state.PlcClient, address.c_str(), static_cast<word>(local),
                          static_cast<word>(remote));
  int silent = ProbePort(state);
  if (silent != 0) return silent;
  return Cli_Connect(state.PlcClient);
}

// An address that is none is the profile's or the command line's fault,
// never the PLC's: no retry or later check can make it work.
void MarkInvalidAddress(RunState& state, int code) {
  if (code == TcpInvalidAddress) state.ConfigurationFault = true;
}

bool ClientIsConnected(const RunState& state) {
  int connected = 0;
  return Cli_GetConnected(state.PlcClient, &connected) == 0 && connected != 0;
}

}  // namespace

std::string LibraryText(int code) {
  char text[ErrorTextSize];
  std::memset(text, 0, sizeof text);
  if (Cli_ErrorText(code, text, ErrorTextSize) != 0) return "LIB : Error getting text";
  text[ErrorTextSize - 1] = '\0';
  return Trimmed(text);
}

namespace {

void TracePduLengths(RunState& state) {
  int requested = 0;
  int negotiated = 0;
  Cli_GetPduLength(state.PlcClient, &requested, &negotiated);
  WriteTrace(state, "PDU Requested = " + Decimal(requested));
  Cli_GetPduLength(state.PlcClient, &requested, &negotiated);
  WriteTrace(state, "PDU Negotiated = " + Decimal(negotiated));
  if (negotiated > LargestLibraryPdu) {
    WriteTrace(state, "PDU Used = " + Decimal(LargestLibraryPdu) + " (the library's largest)");
  }
}

bool ConnectS7(RunState& state) {
  Cli_SetConnectionType(state.PlcClient, static_cast<word>(state.ConnectionType));
  WriteTrace(state,
             std::string("SPS Connection-Type: ") + ConnectionTypeText(state.ConnectionType));
  std::string address = LibraryAddress(state);
  int code = ConnectByRackAndSlot(state, address);
  if (!ClientIsConnected(state)) {
    PauseMilliseconds(RetryPauseMs);
    ProcessPendingMessages();
    WriteTrace(state, "SPS Connection failed - Retry");
    code = ConnectByRackAndSlot(state, address);
  }
  MarkInvalidAddress(state, code);
  if (CheckResult(state, code, "Unit Connection")) {
    WriteTrace(state, "SPS Connected: " + state.PlcAddress + " Rack=" + Decimal(state.Rack) +
                          ", Slot=" + Decimal(state.Slot));
    TracePduLengths(state);
  }
  return code == 0;
}

bool ConnectLogo(RunState& state) {
  int local = ParseTsap(TsapDigits(state.SpsLocal));
  int remote = ParseTsap(TsapDigits(state.SpsRemote));
  int code = ConnectByTsaps(state, LibraryAddress(state), local, remote);
  MarkInvalidAddress(state, code);
  if (CheckResult(state, code, "Unit Connection")) {
    WriteTrace(state, "SPS Connected: " + state.PlcAddress + ", LTsap=" + state.SpsLocal +
                          ", RTsap=" + state.SpsRemote);
    TracePduLengths(state);
  }
  return code == 0;
}

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(int year, int month) {
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeapYear(year) ? 29 : days[month - 1];
}

// Days from 1.1.1970 of a proleptic Gregorian date, and back.
long long DaysFromCivil(long long year, int month, int day) {
  year -= month <= 2;
  long long era = (year >= 0 ? year : year - 399) / 400;
  long long yearOfEra = year - era * 400;
  long long dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  long long dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + dayOfEra - 719468;
}

void CivilFromDays(long long days, long long& year, int& month, int& day) {
  days += 719468;
  long long era = (days >= 0 ? days : days - 146096) / 146097;
  long long dayOfEra = days - era * 146097;
  long long yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  long long dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  long long shifted = (5 * dayOfYear + 2) / 153;
  day = static_cast<int>(dayOfYear - (153 * shifted + 2) / 5 + 1);
  month = static_cast<int>(shifted < 10 ? shifted + 3 : shifted - 9);
  year = yearOfEra + era * 400 + (month <= 2);
}

const long long DaysFrom1970To1899 = DaysFromCivil(1899, 12, 30);

}  // namespace

const char* ConnectionTypeText(int16_t connectionType) {
  // The profile's names, but S7 Basic in full and a type no line names as 0.
  if (connectionType == 3) return "S7 Basic";
  const char* name = ConnectionNameOfType(connectionType);
  return name[0] == '\0' ? "0" : name;
}

int ReadPduLength(S7Object client) {
  int requested = 0;
  int negotiated = 0;
  Cli_GetPduLength(client, &requested, &negotiated);
  return std::min(negotiated, LargestLibraryPdu);
}

bool RackFits(int32_t rack) { return rack >= 0 && rack <= HighestRack; }
bool SlotFits(int32_t slot) { return slot >= 0 && slot <= HighestSlot; }

bool IsLinkFailure(int code) { return (static_cast<unsigned>(code) & LinkErrorBits) != 0; }

int ParseTsap(const std::string& text) {
  std::string digits = text;
  if (!digits.empty() && digits[0] == '$') digits = digits.substr(1, 4);
  if (digits.size() != 4) return 0;
  int tsap = 0;
  for (char c : digits) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    size_t position = std::string("123456789ABCDEF").find(c);
    tsap = tsap * 16 + (position == std::string::npos ? 0 : static_cast<int>(position) + 1);
  }
  return tsap;
}

std::string TsapDigits(const std::string& profileText) {
  return CutAt(profileText, 0, 2) + CutAt(profileText, 3, 2);
}

double ClockValue(const std::tm& record) {
  long long year = static_cast<long long>(record.tm_year) + 1900;
  int month = record.tm_mon + 1;
  int day = record.tm_mday;
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 ||
      day > DaysInMonth(static_cast<int>(year), month)) {
    return 0.0;
  }
  if (record.tm_hour < 0 || record.tm_hour > 23 || record.tm_min < 0 || record.tm_min > 59 ||
      record.tm_sec < 0 || record.tm_sec > 59) {
    return 0.0;
  }
  double days = static_cast<double>(DaysFromCivil(year, month, day) - DaysFrom1970To1899);
  double fraction = (record.tm_hour * 3600.0 + record.tm_min * 60.0 + record.tm_sec) / 86400.0;
  // Before 30.12.1899 the fraction still counts forward into the day.
  return days >= 0 ? days + fraction : days - fraction;
}

std::string ClockText(double value) {
  double whole = std::trunc(value);
  long long seconds = std::llround(std::fabs(value - whole) * 86400.0);
  long long days = static_cast<long long>(whole);
  if (seconds >= 86400) {
    seconds -= 86400;
    days += value < 0 ? -1 : 1;
  }
  long long year = 0;
  int month = 0;
  int day = 0;
  CivilFromDays(days + DaysFrom1970To1899, year, month, day);
  int hour = static_cast<int>(seconds / 3600);
  int minute = static_cast<int>(seconds / 60 % 60);
  return TwoDigits(day) + "." + TwoDigits(month) + "." + TwoDigits(static_cast<int>(year % 100)) +
         " " + TwoDigits(hour) + ":" + TwoDigits(minute);
}

bool CheckResult(RunState& state, int code, const std::string& subject) {
  state.LastResult = code;
  if (code == 0) {
    WriteTrace(state, "SPS " + subject + ": OK");
    return true;
  }
  std::string error = code < 0 ? "SPS Library Error (-1)" : "SPS " + LibraryText(code);
  WriteTrace(state, "SPS " + Trimmed(subject) + " --> " + error);
  ReportError(state, Trimmed(subject) + ": " + error);  // marks the error as reported
  return false;
}

bool IsLogo(const RunState& state) { return state.SpsType == "LOGO!"; }

bool LooksLikeDottedAddress(const std::string& text) {
  return text.find_first_not_of("0123456789.") == std::string::npos;
}

bool ResolvePlcAddress(RunState& state) {
  state.HostName = "";
  std::string text = Trimmed(state.PlcAddress);
  // A profile's address goes to the library as it stands; a mistyped
  // address in dots is no name to look up either.
  if (!state.HostGiven || text.empty() || LooksLikeDottedAddress(text)) return true;
  std::string address;
  if (!ResolveIpv4(text, address)) {
    std::string error = "SPS TCP : Host " + text + " not found";
    WriteTrace(state, "SPS Unit Connection --> " + error);
    ReportError(state, "Unit Connection: " + error);
    return false;
  }
  WriteTrace(state, "SPS Host " + text + " = " + address);
  state.HostName = text;
  state.PlcAddress = address;
  return true;
}

bool ConnectPlc(RunState& state) {
  LimitConnect(state);
  return IsLogo(state) ? ConnectLogo(state) : ConnectS7(state);
}

int ConnectOnce(RunState& state) {
  LimitConnect(state);
  std::string address = LibraryAddress(state);
  if (IsLogo(state)) {
    return ConnectByTsaps(state, address, ParseTsap(TsapDigits(state.SpsLocal)),
                          ParseTsap(TsapDigits(state.SpsRemote)));
  }
  Cli_SetConnectionType(state.PlcClient, static_cast<word>(state.ConnectionType));
  return ConnectByRackAndSlot(state, address);
}

bool ReadPlcClock(RunState& state) {
  // A CPU that refuses its clock may leave the record as it was: start from
  // zero, which is no valid date.
  std::tm record;
  std::memset(&record, 0, sizeof record);
  int code = Cli_GetPlcDateTime(state.PlcClient, &record);
  state.LastResult = code;
  if (code == 0) {
    state.PlcClock = ClockValue(record);
  } else if (IsLinkFailure(code)) {
    AbortRun(state, "Error 1008: SPS Date/Time failed...");
    return false;
  }
  WriteTrace(state, "PDU Date/Time: " + ClockText(state.PlcClock));
  return true;
}

void DisconnectPlc(RunState& state) { Cli_Disconnect(state.PlcClient); }

void AbortRun(RunState& state, const std::string& message) {
  WriteTrace(state, "SPS " + message);
  ReportAbort(state, message);
  DisconnectPlc(state);
  WriteTrace(state, "SPS Ending Connection...");
  Cli_Destroy(&state.PlcClient);
  CloseTrace(state);
}
