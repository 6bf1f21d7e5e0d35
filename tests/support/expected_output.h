// Building the output the end-to-end tests expect, byte for byte.
#pragma once

#include <gtest/gtest.h>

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
