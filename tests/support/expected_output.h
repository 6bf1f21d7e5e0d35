// Building the output the end-to-end tests expect, byte for byte.
#pragma once

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "support/xml_check.h"

// The lines, each ended by lineEnd: CR LF as every form but Plugin writes.
inline std::string Lines(const std::vector<std::string>& lines, const char* lineEnd = "\r\n") {
  std::string out;
  for (const std::string& line : lines) out += line + lineEnd;
  return out;
}

// Every occurrence of from in text replaced by to.
inline std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// Output of the Xml form must be a document a real XML parser accepts.
inline void ExpectWellFormedIfXml(const std::string& output) {
  if (output.find("<Prtg>") == std::string::npos) return;
  std::string error;
  EXPECT_TRUE(IsWellFormedXml(output, error)) << error;
}

// The trace with each line's time as "hh:mm:ss" and the PLC's clock as
// "<clock>", to compare as text.
inline std::string UntimedTrace(const std::string& trace) {
  static const std::regex stamp("(^|\r\n)([01][0-9]|2[0-3]):[0-5][0-9]:[0-5][0-9] ");
  static const std::regex clock(
      "Date/Time: [0-3][0-9]\\.[01][0-9]\\.[0-9][0-9] [0-2][0-9]:[0-5][0-9]\r\n");
  return std::regex_replace(std::regex_replace(trace, stamp, "$1hh:mm:ss "), clock,
                            "Date/Time: <clock>\r\n");
}

// "12 ms" and a date with its time, which no two runs share.
inline std::string WithoutDurationsAndClocks(const std::string& text) {
  static const std::regex milliseconds("[0-9]+ ms");
  static const std::regex clock("[0-3][0-9]\\.[01][0-9]\\.[0-9][0-9] [0-2][0-9]:[0-5][0-9]");
  static const std::regex apart("\\((the same minute|[0-9]+ min apart)\\)");
  std::string out = std::regex_replace(text, milliseconds, "N ms");
  out = std::regex_replace(out, clock, "DD.MM.YY hh:mm");
  return std::regex_replace(out, apart, "(apart)");
}

// Every expected line appears, whole and in this order.
inline void ExpectLinesInOrder(const std::string& output, const std::vector<std::string>& lines) {
  const std::string text = "\r\n" + WithoutDurationsAndClocks(output);
  size_t from = 0;
  for (const std::string& line : lines) {
    size_t at = text.find("\r\n" + line + "\r\n", from);
    ASSERT_NE(at, std::string::npos) << "missing, or out of order: " << line << "\n--- output:\n"
                                     << output;
    from = at + line.size() + 2;
  }
}
