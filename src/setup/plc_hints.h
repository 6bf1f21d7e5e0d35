// Plain words for the library's result codes, for a person setting up a
// sensor: what the PLC's answer most likely means and what to do about it.
#pragma once

#include <string>

#include "platform/platform.h"

// After a failed connect; "" when there is nothing to add to the error text.
std::string ConnectHint(int code, bool logo, const std::string& address);
// A port test's answer that is neither acceptance, refusal nor silence:
// "no route to the host", "network unreachable".
std::string PortAnswerText(PortAnswer answer);
std::string UnreachableHint(const std::string& address);
// After a failed counter read.
std::string ReadHint(int code, int negotiatedPdu);
// The S7 family an order code names ("S7-300"), "" when it names none known.
std::string FamilyOfOrderCode(const std::string& orderCode);
// A 16-bit word as four hexadecimal digits: "04D2".
std::string HexWord(int value);
// A TSAP word as a profile writes it: "02.00".
std::string TsapText(int tsap);
// The remote TSAP Snap7 asks for when it connects by rack and slot.
int RackSlotTsap(int connectionType, int rack, int slot);
