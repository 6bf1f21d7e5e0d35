#include "profile/value_line.h"

#include <cctype>
#include <vector>

#include "base/text.h"
#include "profile/limits.h"
#include "profile/profile_reader.h"

namespace {

// Absolute access reaches 64 KiB of a block or area; a value must end there.
constexpr int32_t HighestByte = 65535;
constexpr int32_t HighestBlock = 65535;
constexpr size_t LongestNumber = 5;

struct TypeNameEntry {
  ValueType Type;
  const char* Name;
};
constexpr TypeNameEntry TypeNames[] = {
    {ValueType::Bool, "Bool"},   {ValueType::Byte, "Byte"},     {ValueType::SInt, "SInt"},
    {ValueType::USInt, "USInt"}, {ValueType::Word, "Word"},     {ValueType::Int, "Int"},
    {ValueType::UInt, "UInt"},   {ValueType::DWord, "DWord"},   {ValueType::DInt, "DInt"},
    {ValueType::UDInt, "UDInt"}, {ValueType::Real, "Real"},     {ValueType::Time, "Time"},
    {ValueType::Bcd, "Bcd"},     {ValueType::S5Time, "S5Time"}, {ValueType::LInt, "LInt"},
    {ValueType::ULInt, "ULInt"}, {ValueType::LReal, "LReal"}};

std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Decimal digits, at most five of them: leading zeros read as decimal.
bool ReadNumber(const std::string& text, size_t& at, int32_t& value) {
  size_t begin = at;
  int32_t number = 0;
  while (at < text.size() && IsDigit(text[at])) {
    if (at - begin == LongestNumber) return false;
    number = number * 10 + (text[at] - '0');
    ++at;
  }
  value = number;
  return at > begin;
}

int32_t WidthOfLetter(char letter) {
  if (letter == 'B') return 1;
  if (letter == 'W') return 2;
  if (letter == 'D') return 4;
  return 0;
}

// The area of a letter outside data blocks, German mnemonics included.
bool AreaOfLetter(char letter, ValueArea& area) {
  switch (letter) {
    case 'M':
      area = ValueArea::Marker;
      return true;
    case 'I':
    case 'E':
      area = ValueArea::Input;
      return true;
    case 'Q':
    case 'A':
      area = ValueArea::Output;
      return true;
    default:
      return false;
  }
}

// "b.i" for a bit, "b" for a byte, word or double word; the rest of the
// address must be exactly that.
bool ReadByteAndBit(const std::string& text, size_t at, bool bit, ValueLine& value) {
  if (!ReadNumber(text, at, value.Byte)) return false;
  value.Bit = -1;
  if (bit) {
    if (at + 2 != text.size() || text[at] != '.' || text[at + 1] < '0' || text[at + 1] > '7') {
      return false;
    }
    value.Bit = text[at + 1] - '0';
    return true;
  }
  return at == text.size() && value.Byte + value.Width - 1 <= HighestByte;
}

bool ParseDataBlockAddress(const std::string& text, ValueLine& value) {
  size_t at = 2;
  if (!ReadNumber(text, at, value.Block) || value.Block < 1 || value.Block > HighestBlock) {
    return false;
  }
  if (text.compare(at, 3, ".DB") != 0 || at + 3 >= text.size()) return false;
  char letter = text[at + 3];
  value.Area = ValueArea::DataBlock;
  value.Width = letter == 'X' ? 1 : WidthOfLetter(letter);
  return value.Width > 0 && ReadByteAndBit(text, at + 4, letter == 'X', value);
}

// "T5": timer 5, German and international alike; a word each.
bool ParseTimerAddress(const std::string& text, ValueLine& value) {
  size_t at = 1;
  int32_t timer = 0;
  if (!ReadNumber(text, at, timer) || at != text.size() || timer > HighestBlock) return false;
  value.Area = ValueArea::Timer;
  value.Block = 0;
  value.Byte = timer * 2;
  value.Width = 2;
  value.Bit = -1;
  return true;
}

bool ParseAreaAddress(const std::string& text, bool logo, ValueLine& value) {
  char letter = text[0];
  if (letter == 'T') return ParseTimerAddress(text, value);
  value.Block = 0;
  if (letter == 'V') {
    if (!logo) return false;
    value.Area = ValueArea::DataBlock;
    value.Block = 1;
  } else if (!AreaOfLetter(letter, value.Area)) {
    return false;
  }
  size_t at = 1;
  int32_t width = at < text.size() ? WidthOfLetter(text[at]) : 0;
  if (width > 0) ++at;
  value.Width = width > 0 ? width : 1;
  return ReadByteAndBit(text, at, width == 0, value);
}

// One address a mistyped text might mean, when it reads as one.
bool TryMeant(const std::string& candidate, bool logo, std::string& meant) {
  ValueLine value;
  if (!ParseValueAddress(candidate, logo, value)) return false;
  meant = candidate;
  return true;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The text with its blanks and tabs left out: STEP 7 writes "DB5.DBW 4"
// and "MW 20".
std::string WithoutBlanks(const std::string& text) {
  std::string compact;
  for (char c : text) {
    if (!IsBlank(c)) compact += c;
  }
  return compact;
}

// An absolute address's shape, in any case, after an optional "%": "DB"
// and its number, or an area letter, an optional width letter and only
// numbers and dots. "Dbase", "Motor1" or "Anzahl" has none.
bool HasAddressShape(const std::string& written) {
  std::string shape = Upper(written);
  if (StartsWith(shape, "%")) shape.erase(0, 1);
  if (shape.empty() ||
      shape.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.") != std::string::npos) {
    return false;
  }
  if (StartsWith(shape, "DB")) return shape.size() == 2 || IsDigit(shape[2]);
  // A timer is "T" and its number only: "* Total:" or "* T1.5:" stays a
  // remark.
  if (shape[0] == 'T') {
    return shape.size() > 1 && shape.find_first_not_of("0123456789", 1) == std::string::npos;
  }
  if (std::string("MIEQAV").find(shape[0]) == std::string::npos) return false;
  size_t numbers =
      shape.size() > 1 && std::string("BWDX").find(shape[1]) != std::string::npos ? 2 : 1;
  return shape.find_first_not_of("0123456789.", numbers) == std::string::npos;
}

bool IsNameStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0 || c == '_'; }
bool IsNamePart(char c) { return IsNameStart(c) || IsDigit(c); }

// A tag as TIA Portal shows it: "Production".PartsGood, "PartsGood", or
// names joined by dots, Production.PartsGood or Tank.Level[2]. "e.g." or
// "z.B." ends in a dot and is none.
bool IsSymbolicName(const std::string& written) {
  if (StartsWith(written, "\"")) return true;
  size_t parts = 0;
  size_t at = 0;
  while (at <= written.size()) {
    if (at == written.size() || !IsNameStart(written[at])) return false;
    while (at < written.size() && IsNamePart(written[at])) ++at;
    if (at < written.size() && written[at] == '[') {
      size_t close = written.find(']', at);
      if (close == std::string::npos) return false;
      at = close + 1;
    }
    ++parts;
    if (at == written.size()) return parts >= 2;
    if (written[at] != '.') return false;
    ++at;
  }
  return false;
}

bool IsAnyPointer(const std::string& written) { return StartsWith(Upper(written), "P#"); }

// The first word of the text, up to a blank or tab.
std::string FirstToken(const std::string& text) {
  size_t end = 0;
  while (end < text.size() && !IsBlank(text[end])) ++end;
  return text.substr(0, end);
}

// An address once written in capitals without TIA Portal's "%" (V memory
// included: whose it is, the parse says).
bool ReadsAsAddress(const std::string& text) {
  std::string address = Upper(text);
  if (StartsWith(address, "%")) address.erase(0, 1);
  ValueLine value;
  return ParseValueAddress(address, true, value);
}

// "* " line's word: after the star and blanks, up to the first ":" (the
// end of the line without one), its blanks around left out.
bool StarLineWord(const std::string& line, std::string& written, size_t& colon) {
  size_t star = 0;
  while (star < line.size() && IsBlank(line[star])) ++star;
  if (star >= line.size() || line[star] != '*') return false;
  size_t begin = star + 1;
  while (begin < line.size() && IsBlank(line[begin])) ++begin;
  colon = line.find(':', begin);
  size_t end = colon == std::string::npos ? line.size() : colon;
  while (end > begin && IsBlank(line[end - 1])) --end;
  written = line.substr(begin, end - begin);
  return true;
}

enum class LineKind { Remark, Address, FirstTokenAddress, Symbolic, Pointer };

// One rule tells remarks from lines meant as values: a line meant as one is
// read or refused, never dropped without a word.
LineKind KindOfStarLine(const std::string& line) {
  if (IsCounterLine(line)) return LineKind::Remark;
  std::string written;
  size_t colon = 0;
  if (!StarLineWord(line, written, colon) || written.empty()) return LineKind::Remark;
  // With blanks inside, only what reads as an address once they are gone:
  // "* DB5 is no longer used: ..." stays a remark.
  bool blanks = WithoutBlanks(written) != written;
  if (blanks ? ReadsAsAddress(WithoutBlanks(written)) : HasAddressShape(written)) {
    return LineKind::Address;
  }
  if (IsAnyPointer(written)) return LineKind::Pointer;
  if (IsSymbolicName(written)) return LineKind::Symbolic;
  // "DB5.DBW4 Parts good;pcs": an address, then no colon where it belongs.
  if (ReadsAsAddress(FirstToken(written))) return LineKind::FirstTokenAddress;
  return LineKind::Remark;
}

// As the names are spoken: an Int, an SInt, an LReal, a UInt.
const char* Article(ValueType type) {
  switch (type) {
    case ValueType::Int:
    case ValueType::SInt:
    case ValueType::LInt:
    case ValueType::LReal:
    case ValueType::S5Time:
      return "an ";
    default:
      return "a ";
  }
}

// The bytes a value of the type takes; a Bcd takes a word or a double word,
// and a word where the address names none.
int32_t WidthOfType(ValueType type) {
  switch (type) {
    case ValueType::Bool:
    case ValueType::Byte:
    case ValueType::SInt:
    case ValueType::USInt:
      return 1;
    case ValueType::Word:
    case ValueType::Int:
    case ValueType::UInt:
    case ValueType::Bcd:
    case ValueType::S5Time:
      return 2;
    case ValueType::LInt:
    case ValueType::ULInt:
    case ValueType::LReal:
      return 8;
    case ValueType::DWord:
    case ValueType::DInt:
    case ValueType::UDInt:
    case ValueType::Real:
    case ValueType::Time:
      break;
  }
  return 4;
}

// Siemens' absolute notation has no letter for 8 bytes: such a value
// stands on the double word of its first byte.
int32_t AddressWidthOf(int32_t width) { return width == 8 ? 4 : width; }

char LetterOfWidth(int32_t width) {
  int32_t addressWidth = AddressWidthOf(width);
  return addressWidth == 1 ? 'B' : addressWidth == 2 ? 'W' : 'D';
}

// The address of a value of this type at the value's byte, in the area as
// the line writes it: DB5.DBX4.0 with Int is DB5.DBW4, MW8 with Real MD8.
std::string AddressOfTypeAt(const ValueLine& value, ValueType type) {
  std::string written = Upper(value.Address);
  std::string area =
      StartsWith(written, "DB") ? "DB" + Decimal(value.Block) + ".DB" : written.substr(0, 1);
  std::string byte = Decimal(value.Byte);
  if (type == ValueType::Bool) {
    return area + (StartsWith(written, "DB") ? "X" : "") + byte + "." +
           Decimal(value.Bit >= 0 ? value.Bit : 0);
  }
  return area + LetterOfWidth(WidthOfType(type)) + byte;
}

// What an ANY pointer names as one value line's address: P#DB5.DBX4.0 INT
// 1 is DB5.DBW4.
std::string PointerAdvice(const std::string& written, bool logo) {
  std::string text = Upper(written.substr(2));
  std::string address = FirstToken(text);
  std::string rest = Trimmed(text.substr(address.size()));
  std::string typeWord = FirstToken(rest);
  std::string count = Trimmed(rest.substr(typeWord.size()));
  if (count.empty()) count = "1";
  std::string example =
      ": write the address of the value it points at, as DB5.DBW4 for an "
      "Int at byte 4 of DB5";
  ValueLine at;
  at.Address = address;
  if (!ParseValueAddress(address, logo, at) || at.Bit < 0) return example;
  ValueType type = ValueType::Bool;
  bool known = false;
  for (const TypeNameEntry& entry : TypeNames) {
    if (typeWord == Upper(entry.Name) && entry.Type != ValueType::Bcd) {
      type = entry.Type;
      known = true;
    }
  }
  if (typeWord == "CHAR") {
    type = ValueType::Byte;
    known = true;
  }
  if (!known) return example;
  std::string meant = AddressOfTypeAt(at, type);
  std::string what =
      std::string(Article(type)) + ValueTypeName(type) + " at byte " + Decimal(at.Byte);
  if (count != "1") {
    return " to " + count + " values: write a value line for each, the first " + meant + " (" +
           what + ")";
  }
  return ": write " + meant + " (" + what + ")";
}

// The types that read `width` bytes from the value's address, as the
// type table lists them; the 8-byte ones only where their bytes end in
// reach.
std::vector<std::string> TypesOfWidth(const ValueLine& value, int32_t width) {
  std::vector<std::string> names;
  for (const TypeNameEntry& entry : TypeNames) {
    int32_t taken =
        entry.Type == ValueType::Bcd ? AddressWidthOf(value.Width) : WidthOfType(entry.Type);
    if (TypeFitsWidth(entry.Type, value) && taken == width &&
        value.Byte + taken - 1 <= HighestByte) {
      names.push_back(entry.Name);
    }
  }
  return names;
}

// How many bytes each fitting type reads from a byte, word or double word:
// "DWord, DInt, UDInt, Real, Time or Bcd read its 4 bytes, LInt, ULInt or
// LReal 8 bytes from byte 8".
std::string TypesByWidthText(const ValueLine& value) {
  int32_t width = AddressWidthOf(value.Width);
  std::vector<std::string> own = TypesOfWidth(value, width);
  std::string text = ListText(own, "or") + (own.size() == 1 ? " reads " : " read ") +
                     (width == 1 ? std::string("its byte") : "its " + Decimal(width) + " bytes");
  std::vector<std::string> eight = width == 4 ? TypesOfWidth(value, 8) : std::vector<std::string>();
  if (!eight.empty()) {
    text += ", " + ListText(eight, "or") + " 8 bytes from byte " + Decimal(value.Byte);
  }
  return text;
}

}  // namespace

bool IsValueLine(const std::string& line) { return KindOfStarLine(line) != LineKind::Remark; }

std::string TypesThatFit(const ValueLine& value) {
  std::vector<std::string> names;
  for (const TypeNameEntry& entry : TypeNames) {
    if (TypeFitsWidth(entry.Type, value)) names.push_back(entry.Name);
  }
  return ListText(names, "or");
}

bool ParseValueAddress(const std::string& address, bool logo, ValueLine& value) {
  if (address.empty()) return false;
  if (StartsWith(address, "DB")) return ParseDataBlockAddress(address, value);
  return ParseAreaAddress(address, logo, value);
}

std::string AddressMeant(const std::string& written, bool logo) {
  std::string text = Upper(written);
  if (StartsWith(text, "%")) text.erase(0, 1);
  std::string meant;
  if (text != written && TryMeant(text, logo, meant)) return meant;
  if (StartsWith(text, "DB")) {
    size_t dot = text.find('.');
    std::string block = text.substr(0, dot);
    std::string rest = dot == std::string::npos ? "" : text.substr(dot + 1);
    // "DB5.DW4", "DB5.W4", "DB5.X0.3": the block's own letters left out.
    if (StartsWith(rest, "D") && TryMeant(block + ".DB" + rest.substr(1), logo, meant)) {
      return meant;
    }
    if (TryMeant(block + ".DB" + rest, logo, meant)) return meant;
    // "DB5DBW4": the dot left out.
    size_t inner = text.find("DB", 2);
    if (dot == std::string::npos && inner != std::string::npos &&
        TryMeant(text.substr(0, inner) + "." + text.substr(inner), logo, meant)) {
      return meant;
    }
    return "";
  }
  // "MX1.0": the bit's X belongs to data blocks only.
  if (text.size() > 2 && text[1] == 'X' &&
      TryMeant(text.substr(0, 1) + text.substr(2), logo, meant)) {
    return meant;
  }
  return "";
}

const char* ValueTypeName(ValueType type) {
  for (const TypeNameEntry& entry : TypeNames) {
    if (entry.Type == type) return entry.Name;
  }
  return "";
}

bool ValueTypeOfName(const std::string& name, ValueType& type) {
  for (const TypeNameEntry& entry : TypeNames) {
    if (name == entry.Name) {
      type = entry.Type;
      return true;
    }
  }
  return false;
}

bool ValueTypeOfNameInAnyCase(const std::string& name, ValueType& type) {
  for (const TypeNameEntry& entry : TypeNames) {
    if (Upper(name) == Upper(entry.Name)) {
      type = entry.Type;
      return true;
    }
  }
  return false;
}

ValueType DefaultValueType(const ValueLine& value) {
  if (value.Area == ValueArea::Timer) return ValueType::S5Time;
  if (value.Bit >= 0) return ValueType::Bool;
  if (value.Width == 1) return ValueType::Byte;
  if (value.Width == 2) return ValueType::Int;
  return ValueType::DInt;
}

bool TypeFitsWidth(ValueType type, const ValueLine& value) {
  // A timer's word is its time, or the raw word as the CPU keeps it.
  if (value.Area == ValueArea::Timer) return type == ValueType::S5Time || type == ValueType::Word;
  if (type == ValueType::Bool) return value.Bit >= 0;
  int32_t addressWidth = AddressWidthOf(value.Width);
  if (type == ValueType::Bcd && addressWidth == 4) return value.Bit < 0;
  return value.Bit < 0 && addressWidth == AddressWidthOf(WidthOfType(type));
}

std::string AreaDescription(const ValueLine& value, bool logo) {
  switch (value.Area) {
    case ValueArea::DataBlock:
      return logo && value.Block == 1 ? "V memory (data block 1)"
                                      : "data block " + Decimal(value.Block);
    case ValueArea::Marker:
      return "markers";
    case ValueArea::Input:
      return "inputs";
    case ValueArea::Output:
      return "outputs";
    case ValueArea::Timer:
      return "timers";
  }
  return "";
}

std::string ParseValueLine(ValueLine& value, bool logo) {
  const std::string& line = value.Text;
  std::string tooLong = LineLengthFault(line);
  if (!tooLong.empty()) return tooLong;
  std::string written;
  size_t colon = std::string::npos;
  StarLineWord(line, written, colon);
  LineKind kind = KindOfStarLine(line);
  value.Address = written;
  if (kind == LineKind::Symbolic) {
    return written +
           " is a symbolic name, which the sensor cannot read: write its absolute address; in "
           "TIA Portal untick the DB's \"Optimized block access\" (Properties, Attributes), "
           "compile, and take the tag's offset from the DB editor's Offset column (an Int at "
           "offset 4.0 of DB5 is DB5.DBW4); a PLC tag's address stands in the tag table "
           "(%MW20 is MW20)";
  }
  if (kind == LineKind::Pointer) {
    std::string advice = PointerAdvice(written, logo);
    return written + " is an ANY pointer" + (StartsWith(advice, " to") ? "" : ", no address") +
           advice;
  }
  // Read as STEP 7 writes an address, blanks and all: the channel is named
  // by the address alone.
  value.Address =
      kind == LineKind::FirstTokenAddress ? FirstToken(written) : WithoutBlanks(written);
  if (!ParseValueAddress(value.Address, logo, value)) {
    ValueLine asLogo;
    if (!logo && ParseValueAddress(value.Address, true, asLogo)) {
      return value.Address + " is V memory, which only a LOGO! has";
    }
    return value.Address + " is no address";
  }
  if (kind == LineKind::FirstTokenAddress || colon == std::string::npos ||
      (colon + 1 < line.size() && line[colon + 1] != ' ')) {
    return value.Address + " has no \": \" after it";
  }
  // The name and its unit as a counter line's: ";"-separated, the line read
  // whole, for its limits stand at its end.
  std::string rest = CutAt(line, colon + 2, std::string::npos);
  size_t first = rest.find(';');
  value.Name = rest.substr(0, first);
  std::string afterName = first == std::string::npos ? "" : rest.substr(first + 1);
  size_t second = afterName.find(';');
  value.Unit = afterName.substr(0, second);
  std::string typeText = second == std::string::npos ? "" : Trimmed(afterName.substr(second + 1));
  // The type word, then its limits: "Real warn=~:190 crit=~:200".
  size_t blank = typeText.find_first_of(" \t");
  std::string limitWords = blank == std::string::npos ? "" : typeText.substr(blank + 1);
  typeText = typeText.substr(0, blank);
  value.TypeWritten = !typeText.empty();
  value.Limits = ChannelLimits();
  if (typeText.empty()) {
    value.Type = DefaultValueType(value);
    return "";
  }
  if (StartsWith(typeText, "warn=") || StartsWith(typeText, "crit=")) {
    std::string limits = typeText + (limitWords.empty() ? "" : " " + limitWords);
    // Where one type alone fits, it is the one; elsewhere a type guessed
    // reads the bytes as another number than the PLC keeps there.
    if (value.Bit >= 0) return "limits follow the type word: write Bool " + limits;
    return "limits follow the type word: write the type " + value.Address +
           " has in the PLC, then " + limits +
           "; the bytes are read as that type, and the same bytes are another number in "
           "each: " +
           TypesByWidthText(value);
  }
  if (!ValueTypeOfName(typeText, value.Type)) return typeText + " is no type";
  if (!TypeFitsWidth(value.Type, value)) {
    std::string refusal = typeText + " does not fit " + value.Address;
    if (value.Area == ValueArea::Timer) {
      return refusal +
             ": a timer is read as S5Time, its time in ms, or as Word, the word the "
             "CPU keeps";
    }
    std::string fitting = AddressOfTypeAt(value, value.Type);
    ValueLine at;
    // A double word at byte 65534, an LReal at 65530, would end past what a
    // read reaches.
    if (!ParseValueAddress(fitting, logo, at) ||
        value.Byte + WidthOfType(value.Type) - 1 > HighestByte) {
      return refusal;
    }
    if (value.Type == ValueType::Bool) return refusal + ": a Bool is one bit, such as " + fitting;
    return refusal + ": " + Article(value.Type) + typeText + " at byte " + Decimal(value.Byte) +
           " is " + fitting;
  }
  if (WidthOfType(value.Type) == 8) {
    if (value.Byte + 7 > HighestByte) {
      return typeText + " does not fit " + value.Address + ", whose 8 bytes would end past byte " +
             Decimal(HighestByte);
    }
    value.Width = 8;
  }
  return ParseLimitWords(limitWords, value.Limits);
}

void ParseValueLines(RunState& state, bool logo) {
  state.ValueLineFault.clear();
  for (size_t i = 0; i < state.ValueLines.size(); ++i) {
    ValueLine& value = state.ValueLines[i];
    std::string where = value.Source + " line " + Decimal(value.LineNumber) + ": ";
    if (i >= static_cast<size_t>(MaxValueLines)) {
      state.ValueLineFault = where + "more than " + Decimal(MaxValueLines) + " value lines";
      return;
    }
    std::string reason = ParseValueLine(value, logo);
    if (!reason.empty()) {
      state.ValueLineFault = where + reason;
      return;
    }
  }
}
