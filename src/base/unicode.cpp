#include "base/unicode.h"

#include "base/text.h"

namespace {

constexpr unsigned long Replacement = 0xFFFD;

unsigned long CodeUnitAt(const std::string& bytes, size_t position, bool bigEndian) {
  unsigned long first = static_cast<unsigned char>(bytes[position]);
  unsigned long second = static_cast<unsigned char>(bytes[position + 1]);
  return bigEndian ? first << 8 | second : second << 8 | first;
}

bool IsHighSurrogate(unsigned long unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(unsigned long unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

}  // namespace

size_t Utf8Sequence(const std::string& text, size_t position, unsigned long& code) {
  unsigned char lead = static_cast<unsigned char>(text[position]);
  size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
  if (length == 0 || lead > 0xF4 || position + length > text.size()) return 0;
  code = lead & (0x7F >> length);
  for (size_t k = 1; k < length; ++k) {
    unsigned char next = static_cast<unsigned char>(text[position + k]);
    if ((next & 0xC0) != 0x80) return 0;
    code = code << 6 | (next & 0x3F);
  }
  static const unsigned long smallest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (code < smallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return length;
}

std::string CutAtCharacter(const std::string& text, size_t position, size_t count) {
  std::string cut = CutAt(text, position, count);
  size_t end = position + cut.size();
  // A character has at most four bytes: its lead lies at most three back.
  for (size_t back = 1; back <= 3 && back <= cut.size() && end < text.size(); ++back) {
    unsigned long code = 0;
    if (Utf8Sequence(text, end - back, code) > back) return cut.substr(0, cut.size() - back);
  }
  return cut;
}

void AppendUtf8(std::string& out, unsigned long code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | code >> 6);
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | code >> 12);
    out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | code >> 18);
    out += static_cast<char>(0x80 | (code >> 12 & 0x3F));
    out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

bool IsUtf8BeyondAscii(const std::string& text) {
  bool beyondAscii = false;
  for (size_t i = 0; i < text.size();) {
    if (static_cast<unsigned char>(text[i]) < 0x80) {
      ++i;
      continue;
    }
    unsigned long code = 0;
    size_t length = Utf8Sequence(text, i, code);
    if (length == 0) return false;
    beyondAscii = true;
    i += length;
  }
  return beyondAscii;
}

size_t AppendUtf16AsUtf8(const std::string& bytes, bool bigEndian, bool atEnd, std::string& out) {
  size_t i = 0;
  while (i + 1 < bytes.size()) {
    unsigned long unit = CodeUnitAt(bytes, i, bigEndian);
    if (!IsHighSurrogate(unit)) {
      AppendUtf8(out, IsLowSurrogate(unit) ? Replacement : unit);
      i += 2;
      continue;
    }
    if (i + 3 >= bytes.size()) {
      if (!atEnd) return i;
      AppendUtf8(out, Replacement);
      i += 2;
      continue;
    }
    unsigned long low = CodeUnitAt(bytes, i + 2, bigEndian);
    if (!IsLowSurrogate(low)) {
      // The unit after a lone high surrogate is a character of its own.
      AppendUtf8(out, Replacement);
      i += 2;
      continue;
    }
    AppendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
    i += 4;
  }
  if (i < bytes.size() && atEnd) {
    AppendUtf8(out, Replacement);
    i = bytes.size();
  }
  return i;
}
