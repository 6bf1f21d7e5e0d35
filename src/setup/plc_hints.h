// Plain words for the library's result codes, for a person setting up a
// sensor: what the PLC's answer most likely means and what to do about it.
#pragma once

#include <string>

#include "base/run_state.h"
#include "platform/platform.h"

// After a failed connect; "" when there is nothing to add to the error text.
std::string ConnectHint(int code, bool logo, const std::string& address);
// A port test's answer that is neither acceptance, refusal nor silence:
// "no route to the host", "network unreachable".
std::string PortAnswerText(PortAnswer answer);
std::string UnreachableHint(const std::string& address);
// After a failed counter read.
std::string ReadHint(int code, int negotiatedPdu);
// A code by which the CPU says it has no counters where the window asks.
bool IsMissingCounterArea(int code);
// After such a code where the profile has value lines: the window is what
// failed the run.
std::string WindowBesideValueLinesHint();
// After a failed read of value lines; value: the line the failure is named
// by; refused: every value of its block or area the CPU refused ("DB5.DBW4,
// DB5.DBD8 and DB5.DBX0.3"), for a refusal concerns them all. An
// S7-1200/1500 refuses such reads for reasons of its configuration that TIA
// Portal shows, and the hint says where.
std::string ValueReadHint(int code, const ValueLine& value, const std::string& refused, bool logo,
                          int negotiatedPdu);
// After a failed read of the CPU's operating state.
std::string CpuStateReadHint(int code);
// After bytes that spell no value of the line's type.
std::string ValueDecodeHint(const ValueLine& value);
// The S7 family of a CPU ("S7-300") by the module type name it reports,
// else by its order code where that is unambiguous; "" when unknown.
std::string FamilyOfCpu(const std::string& moduleType, const std::string& orderCode);
// A code of a request the PLC never answered within the receive timeout.
bool IsNoAnswer(int code);
// Which of LOGO!Soft Comfort's TSAPs goes into which profile key.
std::string LogoTsapGuidance();
// A 16-bit word as four hexadecimal digits: "04D2".
std::string HexWord(int value);
// A TSAP word as a profile writes it: "02.00".
std::string TsapText(int tsap);
// The remote TSAP Snap7 asks for when it connects by rack and slot.
int RackSlotTsap(int connectionType, int rack, int slot);
