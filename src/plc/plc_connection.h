// The run's link to the PLC through the Snap7 client: connecting (S7 by
// rack and slot, LOGO! by TSAPs), the clock, judging library results, and
// tearing a run down when the clock read fails.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>

#include "base/run_state.h"

// A Host= name becomes its IPv4 address; false after reporting, as a failed
// connection, a name that does not resolve.
bool ResolvePlcAddress(RunState& state);
// TCP port of S7 communication (ISO on TCP).
constexpr int S7Port = 102;
// The library packs rack (3 bits) and slot (5 bits) into one byte of the
// remote TSAP.
constexpr int HighestRack = 7;
constexpr int HighestSlot = 31;
bool RackFits(int32_t rack);
bool SlotFits(int32_t slot);
// A PLC whose port answers nothing for this long is an unreachable peer: the
// limit of the library's own connect where it keeps one (POSIX).
constexpr int ConnectLimitMs = 750;
// The library's code for an address it cannot parse (its WSAEINVALIDADDRESS),
// "TCP : Invalid address".
constexpr int TcpInvalidAddress = 12001;

// The library copies a read reply's data into the caller's buffer; the
// largest a reply can hold. Every buffer handed to a read is this large.
constexpr size_t LargestReadReply = 65536;
// The library gathers a reply in a buffer of 4096 bytes, and a reply sent
// in one piece brings its 7 bytes of ISO header into it too: a PDU a PLC
// offers beyond this would have the library refuse a reply it asked for.
constexpr int LargestLibraryPdu = 4089;
// The PDU reads are planned for: the one negotiated, but no more than the
// library takes, whatever a PLC offers.
int ReadPduLength(S7Object client);

// A connection type as the trace names it: "PG", "OP", "S7 Basic"; "0" for
// a type the library was given no name for.
const char* ConnectionTypeText(int16_t connectionType);
// The exact type "LOGO!" is reached by TSAPs and has no clock read.
bool IsLogo(const RunState& state);
bool ConnectPlc(RunState& state);
// One attempt the way ConnectPlc connects, without its retry, trace or
// report: the library's code. For a setup command's own connection.
int ConnectOnce(RunState& state);
// False only when the clock read failed at the link and the run was aborted.
bool ReadPlcClock(RunState& state);
void DisconnectPlc(RunState& state);
// True for code 0; otherwise traces and reports the failure.
bool CheckResult(RunState& state, int code, const std::string& subject);
void AbortRun(RunState& state, const std::string& message);

// The library's text for a result code.
std::string LibraryText(int code);
// Four hexadecimal digits, optionally after "$", as a TSAP word.
int ParseTsap(const std::string& text);
// The TSAP text of a profile ("10.00") as ParseTsap reads it ("1000").
std::string TsapDigits(const std::string& profileText);

// Only digits and dots: meant as an address in dots, never a host name.
bool LooksLikeDottedAddress(const std::string& text);
// A code whose socket or ISO bits are set: the link itself failed.
bool IsLinkFailure(int code);
// The PLC's clock record as days since 30.12.1899 with the time as the
// fraction; zero when the record is no valid date and time.
double ClockValue(const std::tm& record);
// "DD.MM.YY hh:mm" of such a value.
std::string ClockText(double value);
