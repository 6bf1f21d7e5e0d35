#include "memory_areas.h"

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "snap7.h"

namespace plcsim {

namespace {

// Where a token's address points. Width 0 is a bit of the byte.
struct MemoryAddress {
  int Area = 0;
  int Block = 0;
  long Byte = 0;
  int Bit = -1;
  int Width = 0;
};

// Plain decimal digits up to `max`; the scanner stops at the first non-digit.
bool ScanDecimal(const std::string& text, std::size_t& at, long max, long& value) {
  const std::size_t from = at;
  long result = 0;
  while (at < text.size() && text[at] >= '0' && text[at] <= '9' && at - from < 6) {
    result = result * 10 + (text[at] - '0');
    ++at;
  }
  if (at == from || result > max) return false;
  value = result;
  return true;
}

bool ScanLiteral(const std::string& text, std::size_t& at, const char* literal) {
  const std::size_t length = std::strlen(literal);
  if (text.compare(at, length, literal) != 0) return false;
  at += length;
  return true;
}

int WidthOf(char letter) {
  switch (letter) {
    case 'B':
      return 1;
    case 'W':
      return 2;
    case 'D':
      return 4;
    default:
      return -1;
  }
}

// The offset part after the area: "b.i" for a bit, or B/W/D and the byte.
bool ScanOffset(const std::string& text, std::size_t at, char bitLetter, MemoryAddress& address) {
  const bool bitForm = bitLetter == 0 ? at < text.size() && text[at] >= '0' && text[at] <= '9'
                                      : at < text.size() && text[at] == bitLetter && ++at;
  if (!bitForm) {
    if (at >= text.size() || WidthOf(text[at]) < 0) return false;
    address.Width = WidthOf(text[at++]);
    return ScanDecimal(text, at, 65535, address.Byte) && at == text.size();
  }
  long bit = 0;
  if (!ScanDecimal(text, at, 65535, address.Byte) || !ScanLiteral(text, at, ".") ||
      !ScanDecimal(text, at, 7, bit) || at != text.size()) {
    return false;
  }
  address.Bit = static_cast<int>(bit);
  return true;
}

bool ParseAddress(const std::string& text, MemoryAddress& address) {
  std::size_t at = 0;
  if (ScanLiteral(text, at, "DB")) {
    long block = 0;
    if (!ScanDecimal(text, at, 65535, block) || block < 1 || !ScanLiteral(text, at, ".DB")) {
      return false;
    }
    address.Area = S7AreaDB;
    address.Block = static_cast<int>(block);
    return ScanOffset(text, at, 'X', address);
  }
  if (text.empty()) return false;
  switch (text[0]) {
    case 'M':
      address.Area = S7AreaMK;
      break;
    case 'I':
    case 'E':
      address.Area = S7AreaPE;
      break;
    case 'Q':
    case 'A':
      address.Area = S7AreaPA;
      break;
    case 'T': {
      long timer = 0;
      at = 1;
      if (!ScanDecimal(text, at, 65535, timer) || at != text.size()) return false;
      address.Area = S7AreaTM;
      address.Byte = timer * 2;
      address.Width = 2;
      return true;
    }
    case 'V':
      // A LOGO!'s V memory is data block 1.
      address.Area = S7AreaDB;
      address.Block = 1;
      break;
    default:
      return false;
  }
  return ScanOffset(text, 1, 0, address);
}

std::vector<unsigned char>* AreaBytes(PlcMemory& memory, const MemoryAddress& address) {
  switch (address.Area) {
    case S7AreaMK:
      return &memory.Markers;
    case S7AreaPE:
      return &memory.Inputs;
    case S7AreaPA:
      return &memory.Outputs;
    case S7AreaTM:
      return &memory.Timers;
    default:
      return &memory.DataBlocks[address.Block];
  }
}

bool ParseHex(const std::string& text, std::uint64_t max, std::uint32_t& word) {
  if (text.size() < 3 || text.size() > 10 || text[0] != '0' || (text[1] != 'x' && text[1] != 'X') ||
      text.find_first_not_of("0123456789abcdefABCDEF", 2) != std::string::npos) {
    return false;
  }
  const std::uint64_t value = std::strtoull(text.c_str() + 2, nullptr, 16);
  if (value > max) return false;
  word = static_cast<std::uint32_t>(value);
  return true;
}

// Decimal, negative ones as the two's complement of the width.
bool ParseDecimal(const std::string& text, int width, std::uint32_t& word) {
  const bool negative = !text.empty() && text[0] == '-';
  const std::string digits = text.substr(negative ? 1 : 0);
  if (digits.empty() || digits.size() > 10 ||
      digits.find_first_not_of("0123456789") != std::string::npos) {
    return false;
  }
  const std::uint64_t magnitude = std::strtoull(digits.c_str(), nullptr, 10);
  const std::uint64_t span = width == 0 ? 2 : std::uint64_t{1} << (8 * width);
  if (negative ? width == 0 || magnitude > span / 2 : magnitude >= span) return false;
  word = static_cast<std::uint32_t>(negative && magnitude > 0 ? span - magnitude : magnitude);
  return true;
}

bool LooksLikeReal(const std::string& text) {
  return text == "nan" || text == "inf" || text == "-inf" ||
         (text.find_first_of(".eE") != std::string::npos && text.rfind("0x", 0) != 0 &&
          text.rfind("0X", 0) != 0);
}

// An IEEE single; the quiet NaN is the one a CPU's arithmetic produces.
bool ParseReal(const std::string& text, std::uint32_t& word) {
  if (text == "nan") {
    word = 0x7FC00000;
    return true;
  }
  if (text == "inf" || text == "-inf") {
    word = text == "inf" ? 0x7F800000 : 0xFF800000;
    return true;
  }
  if (text.find_first_not_of("0123456789.eE+-") != std::string::npos) return false;
  char* end = nullptr;
  errno = 0;
  const float value = std::strtof(text.c_str(), &end);
  if (end != text.c_str() + text.size() || std::isinf(value)) return false;
  std::memcpy(&word, &value, sizeof word);
  return true;
}

std::string ValueRange(int width) {
  switch (width) {
    case 0:
      return "0 or 1";
    case 1:
      return "-128..255 or 0x hex";
    case 2:
      return "-32768..65535 or 0x hex";
    default:
      return "-2147483648..4294967295, 0x hex, a Real (with . or e), nan, inf or -inf";
  }
}

std::size_t BlockSize(const std::string& text, std::size_t& colon, int& block) {
  std::size_t at = 0;
  long number = 0;
  long size = 0;
  colon = text.find(':');
  if (!ScanDecimal(text, at, 65535, number) || number < 1 || at != colon ||
      !ScanDecimal(text, ++at, static_cast<long>(kMostBlockBytes), size) || at != text.size()) {
    throw std::invalid_argument("bad data block '" + text + "': expected N:SIZE, N 1..65535, " +
                                "SIZE 0.." + std::to_string(kMostBlockBytes));
  }
  block = static_cast<int>(number);
  return static_cast<std::size_t>(size);
}

}  // namespace

bool IsMemoryToken(const std::string& token) {
  return !token.empty() &&
         ((token[0] >= 'A' && token[0] <= 'Z') || (token[0] >= 'a' && token[0] <= 'z'));
}

void ApplyMemoryToken(const std::string& token, PlcMemory& memory) {
  const auto fail = [&token](const std::string& why) {
    throw std::invalid_argument("bad value token '" + token + "': " + why);
  };
  const std::size_t equals = token.find('=');
  if (equals == std::string::npos) fail("expected ADDRESS=VALUE");
  const std::string addressText = token.substr(0, equals);
  const std::string valueText = token.substr(equals + 1);

  MemoryAddress address;
  if (!ParseAddress(addressText, address)) fail(addressText + " is no address");
  const std::size_t bytes = address.Width == 0 ? 1 : static_cast<std::size_t>(address.Width);
  const std::size_t end = static_cast<std::size_t>(address.Byte) + bytes;
  if (address.Area != S7AreaDB && end > AreaBytes(memory, address)->size()) {
    fail(addressText + " ends past the area's " +
         std::to_string(AreaBytes(memory, address)->size()) + " bytes");
  }
  if (end > kMostBlockBytes) fail(addressText + " ends past byte 65535");

  std::uint32_t word = 0;
  const bool parsed =
      address.Width == 4 && LooksLikeReal(valueText)
          ? ParseReal(valueText, word)
          : ParseHex(valueText, address.Width == 0 ? 1 : (std::uint64_t{1} << (8 * bytes)) - 1,
                     word) ||
                ParseDecimal(valueText, address.Width, word);
  if (!parsed) fail(addressText + " takes " + ValueRange(address.Width));

  std::vector<unsigned char>& area = *AreaBytes(memory, address);
  if (area.size() < end) area.resize(end, 0);
  if (address.Width == 0) {
    const unsigned char mask = static_cast<unsigned char>(1u << address.Bit);
    area[address.Byte] = static_cast<unsigned char>(word != 0 ? area[address.Byte] | mask
                                                              : area[address.Byte] & ~mask);
    return;
  }
  // High byte first, as the CPU keeps every word.
  for (std::size_t i = 0; i < bytes; ++i) {
    area[address.Byte + i] = static_cast<unsigned char>(word >> (8 * (bytes - 1 - i)));
  }
}

void DeclareDataBlock(const std::string& text, PlcMemory& memory) {
  std::size_t colon = 0;
  int block = 0;
  const std::size_t size = BlockSize(text, colon, block);
  std::vector<unsigned char>& bytes = memory.DataBlocks[block];
  // Tokens may have named later bytes already; the block holds both.
  if (bytes.size() < size) bytes.resize(size, 0);
}

void DeclareOptimizedBlock(const std::string& text, PlcMemory& memory) {
  std::size_t at = 0;
  long block = 0;
  if (!ScanDecimal(text, at, 65535, block) || block < 1 || at != text.size()) {
    throw std::invalid_argument("bad data block number '" + text + "': expected 1..65535");
  }
  memory.OptimizedBlocks.insert(static_cast<int>(block));
}

MemoryRead ReadMemory(const PlcMemory& memory, int area, int block, long start, long size,
                      unsigned char* out) {
  const std::vector<unsigned char>* bytes = nullptr;
  switch (area) {
    case S7AreaMK:
      bytes = &memory.Markers;
      break;
    case S7AreaPE:
      bytes = &memory.Inputs;
      break;
    case S7AreaPA:
      bytes = &memory.Outputs;
      break;
    case S7AreaTM:
      bytes = &memory.Timers;
      break;
    case S7AreaDB: {
      // An optimized block keeps no absolute addresses, so every offset is
      // out of its range, whether or not anything else is known of it.
      if (memory.OptimizedBlocks.count(block) != 0) return MemoryRead::kOutOfRange;
      const auto found = memory.DataBlocks.find(block);
      if (found == memory.DataBlocks.end()) return MemoryRead::kNoSuchObject;
      bytes = &found->second;
      break;
    }
    default:
      return MemoryRead::kNoSuchObject;
  }
  if (start < 0 || size < 0 || static_cast<std::size_t>(start) > bytes->size() ||
      static_cast<std::size_t>(size) > bytes->size() - static_cast<std::size_t>(start)) {
    return MemoryRead::kOutOfRange;
  }
  std::memcpy(out, bytes->data() + start, static_cast<std::size_t>(size));
  return MemoryRead::kServed;
}

}  // namespace plcsim
