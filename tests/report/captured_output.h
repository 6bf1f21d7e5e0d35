// Standard output of the operations under test, caught as bytes.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <initializer_list>
#include <string>

#include "report/result_output.h"

// Standard output goes straight to file descriptor 1, so the descriptor
// itself is pointed at a temporary file while an operation runs.
inline std::string CapturedOutput(const std::function<void()>& operations) {
  std::fflush(stdout);
  FlushStandardOutput();
  char path[] = "/tmp/vantrel-unit-stdout-XXXXXX";
  const int file = mkstemp(path);
  EXPECT_GE(file, 0);
  const int saved = dup(STDOUT_FILENO);
  dup2(file, STDOUT_FILENO);
  std::string failure;
  try {
    operations();
    FlushStandardOutput();
  } catch (const std::exception& e) {
    failure = e.what();
  }
  dup2(saved, STDOUT_FILENO);
  close(saved);
  std::string content;
  char chunk[4096];
  lseek(file, 0, SEEK_SET);
  for (ssize_t n; (n = read(file, chunk, sizeof chunk)) > 0;) {
    content.append(chunk, static_cast<size_t>(n));
  }
  close(file);
  unlink(path);
  EXPECT_EQ(failure, "");
  return content;
}

inline std::string Lines(std::initializer_list<std::string> lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}
