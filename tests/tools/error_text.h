// A Snap7 result code as the library composes it from bit fields, and its
// text: what the simulated PLC's tests compare.
#pragma once

#include <cstdio>
#include <string>

#include "snap7.h"

inline std::string ErrorText(int code) {
  char text[256] = {};
  Cli_ErrorText(code, text, sizeof text);
  char hex[16];
  std::snprintf(hex, sizeof hex, "0x%08X ", static_cast<unsigned>(code));
  return hex + std::string(text);
}
