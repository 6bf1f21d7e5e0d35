#include "base/unicode.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Utf16Case {
  const char* what;
  std::string bytes;  // little-endian code units
  bool atEnd;
  std::string text;
  size_t used;
};

std::string Swapped(const std::string& bytes) {
  std::string swapped = bytes;
  for (size_t i = 0; i + 1 < swapped.size(); i += 2) std::swap(swapped[i], swapped[i + 1]);
  return swapped;
}

TEST(AppendUtf16AsUtf8, DecodesWholeCharactersAndKeepsTheRestForLater) {
  const std::string umlaut("\xDC\x00", 2);        // U+00DC
  const std::string euro("\xAC\x20", 2);          // U+20AC
  const std::string clef("\x34\xD8\x1E\xDD", 4);  // U+1D11E
  const std::string crLf("\x0D\x00\x0A\x00", 4);  // CR LF
  const std::string mark("\xFF\xFE", 2);          // U+FEFF
  const Utf16Case cases[] = {
      {"ASCII", std::string("D\0:\0\\\0", 6), true, "D:\\", 6},
      {"mark and line end", mark + std::string("C\0", 2) + crLf, true,
       "\xEF\xBB\xBF"
       "C\r\n",
       8},
      {"letters outside ASCII", umlaut + euro, true, "\xC3\x9C\xE2\x82\xAC", 4},
      {"surrogate pair", clef, true, "\xF0\x9D\x84\x9E", 4},
      {"odd last byte waits", umlaut + "C", false, "\xC3\x9C", 2},
      {"odd last byte at the end", umlaut + "C", true, "\xC3\x9C\xEF\xBF\xBD", 3},
      {"high surrogate waits for its pair", umlaut + clef.substr(0, 2), false, "\xC3\x9C", 2},
      {"half a pair waits", clef.substr(0, 3), false, "", 0},
      {"high surrogate at the end", clef.substr(0, 2), true, "\xEF\xBF\xBD", 2},
      {"high surrogate before a letter", clef.substr(0, 2) + umlaut, false, "\xEF\xBF\xBD\xC3\x9C",
       4},
      {"lone low surrogate", clef.substr(2, 2) + umlaut, true, "\xEF\xBF\xBD\xC3\x9C", 4},
      {"nothing", "", true, "", 0},
  };
  for (const Utf16Case& c : cases) {
    for (bool bigEndian : {false, true}) {
      std::string text = "kept";
      const std::string bytes = bigEndian ? Swapped(c.bytes) : c.bytes;
      EXPECT_EQ(AppendUtf16AsUtf8(bytes, bigEndian, c.atEnd, text), c.used)
          << c.what << (bigEndian ? ", big-endian" : "");
      EXPECT_EQ(text, "kept" + c.text) << c.what << (bigEndian ? ", big-endian" : "");
    }
  }
}

TEST(IsUtf8BeyondAscii, OnlyWellFormedUtf8WithALetterOutsideAscii) {
  const struct {
    std::string text;
    bool expected;
  } cases[] = {
      {"C:\\\xC3\x9C"
       "berwachung",
       true},                              // Ü in UTF-8
      {"\xE7\x9B\xA3\xE8\xA6\x96", true},  // CJK
      {"\xF0\x9D\x84\x9E", true},          // beyond the first plane
      {"C:\\PRTG", false},                 // ASCII needs nothing
      {"", false},
      {"C:\\\xDC"
       "berwachung",
       false},                  // Ü in Windows-1252
      {"\xC3\x9C\xDC", false},  // partly UTF-8
      {"\xC0\x9C", false},      // overlong
      {"\xED\xA0\x80", false},  // a surrogate
      {"\xC3", false},          // cut short
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsUtf8BeyondAscii(c.text), c.expected) << "\"" << c.text << "\"";
  }
}

TEST(CutAtCharacter, DropsTheFirstBytesOfACharacterTheCutSplits) {
  const std::string e = "\xC3\xA9";             // é
  const std::string euro = "\xE2\x82\xAC";      // €
  const std::string clef = "\xF0\x9D\x84\x9E";  // a character beyond 16 bits
  const struct {
    std::string text;
    size_t position;
    size_t count;
    std::string expected;
  } cases[] = {
      {"abc" + e, 0, 4, "abc"},
      {"abc" + e, 0, 5, "abc" + e},
      {"abc" + e + "d", 1, 3, "bc"},
      {"a" + euro, 0, 2, "a"},
      {"a" + euro, 0, 3, "a"},
      {"a" + euro + "b", 0, 4, "a" + euro},
      {"a" + clef, 0, 4, "a"},
      {"a" + clef + "z", 0, 5, "a" + clef},
      // Nothing cut, or the cut falls between characters.
      {"abc" + e, 0, 99, "abc" + e},
      {e + e, 0, 2, e},
      // No UTF-8 character is split: bytes of a code page stay as they are.
      {"abc\xC3x", 0, 4, "abc\xC3"},
      {"abc\xE9\xE9", 0, 4, "abc\xE9"},
      {"\xC3", 0, 1, "\xC3"},
      {"", 0, 4, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CutAtCharacter(c.text, c.position, c.count), c.expected)
        << c.text << " " << c.position << " " << c.count;
  }
}

}  // namespace
