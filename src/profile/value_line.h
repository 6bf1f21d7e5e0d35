// Value lines: a value the CPU keeps in a data block, the markers, the
// inputs or the outputs, named by Siemens' absolute address, with a name, a
// unit and a type: "* DB5.DBW4: Parts good;pcs;Int".
#pragma once

#include <string>

#include "base/run_state.h"

// A line meant as a value: after blanks, a "*", blanks and, before the
// first ":", a word that is an absolute address (its blanks left out, as
// STEP 7 writes "DB5.DBW 4"), a symbolic name as TIA Portal shows a tag
// ("Production".PartsGood, Production.PartsGood) or an ANY pointer
// (P#DB5.DBX4.0 INT 1); the latter two are refused with what to write.
// Every other line is a remark: "* Motor1: ...", "* Note: ...".
bool IsValueLine(const std::string& line);

// Fills the address, area, width, type, name and unit of value from its
// Text; an LInt, ULInt or LReal on a double word takes its 8 bytes. Empty when the line is sound,
// else why not, naming the text at fault: "DB5.DW4 is no address", "Real does not fit DB5.DBW4",
// "Float is no type". V memory is a LOGO!'s only.
std::string ParseValueLine(ValueLine& value, bool logo);
// Parses every value line of the run in profile order; the first unsound
// one, or the first beyond MaxValueLines, goes into ValueLineFault as
// "<file> line <n>: <reason>".
void ParseValueLines(RunState& state, bool logo);

// The address alone, as ParseValueLine reads it; false when it is none.
bool ParseValueAddress(const std::string& address, bool logo, ValueLine& value);
// The address a mistyped one most likely means ("DB5.DW4" -> "DB5.DBW4",
// "mw20" -> "MW20", "%MW20" -> "MW20"); empty when no single form is plain.
std::string AddressMeant(const std::string& written, bool logo);

const char* ValueTypeName(ValueType type);
// False for a text that names no type (the names are case-sensitive).
bool ValueTypeOfName(const std::string& name, ValueType& type);
// The same in any letter case: the type a mistyped name means.
bool ValueTypeOfNameInAnyCase(const std::string& name, ValueType& type);
// The type a value line without one reads: Bool for a bit, Byte, Int or
// DInt by width.
ValueType DefaultValueType(const ValueLine& value);
// The type fits the address as written: Bool a bit, Byte, SInt and USInt
// a byte, a word or double word its types, Bcd both, the 8-byte types a
// double word.
bool TypeFitsWidth(ValueType type, const ValueLine& value);
// "Word, Int, UInt, Bcd or S5Time": every type the address takes, in the
// order of the type table.
std::string TypesThatFit(const ValueLine& value);
// "data block 5", "markers", "inputs", "outputs", "V memory".
std::string AreaDescription(const ValueLine& value, bool logo);
