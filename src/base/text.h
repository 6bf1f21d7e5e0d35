// Small text rules the whole program shares.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Leading and trailing characters of code 32 or less removed; bytes of code
// 128 and above stay.
std::string Trimmed(const std::string& text);

// What Notepad writes before UTF-8 text; no part of the text.
extern const char* const Utf8ByteOrderMark;

// ASCII letters in lower case; every other byte as it is.
std::string Lowered(std::string text);

bool Contains(const std::string& text, const std::string& part);
bool StartsWith(const std::string& text, const std::string& prefix);

// What stands before the first occurrence of part; all of text without one.
std::string Before(const std::string& text, const std::string& part);

// At most count characters of text from the zero-based position on.
std::string CutAt(const std::string& text, size_t position, size_t count);

// The rule by which every number of the program is read from text.
// False when the text is no whole number.
bool TryWholeNumber(const std::string& text, int32_t& value);
// The same, but a text that does not convert is a conversion failure whose
// message names what was being read and quotes the text.
int32_t WholeNumber(const std::string& text, const std::string& what);

std::string Decimal(long long value);
// The shortest decimal text that reads back as the same number, in plain
// digits with "." whatever the locale: 21.5, -0.125, 100000000000000000000.
std::string ShortestDecimal(float value);
std::string ShortestDecimal(double value);
// The number the hosts are given for a Real or LReal: ShortestDecimal's
// digits, rounded to at most HostDecimalPlaces after the point, so that a
// value near zero ends there (4.9e-324 is 0, not 326 characters).
constexpr int HostDecimalPlaces = 20;
std::string HostDecimal(float value);
std::string HostDecimal(double value);
// A decimal text ("+007", ".5", "7.", "-0") as plain digits ("7", "0.5",
// "7", "0"): a minus the only sign, no leading zeros before the point, no
// trailing ones after it, no point without digits. Compares equal to text.
std::string PlainDecimalText(const std::string& text);
// Two plain decimal texts ("-12.5", "+3", "18446744073709551615") compared
// exactly, digit by digit: below 0 when a is less, 0 when equal, else above.
int CompareDecimalTexts(const std::string& a, const std::string& b);

// "A, B and C" (last: "and" or "or"); one item alone as it is.
std::string ListText(const std::vector<std::string>& items, const std::string& last);
