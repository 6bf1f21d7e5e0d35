// Reading a text file a line at a time, so that memory follows the longest
// line and not the size of the file.
#pragma once

#include <cstdint>
#include <string>

struct TextFile {
  intptr_t Handle = -1;
  std::string Path;
  // Bytes read but not yet handed out: lines from Next on.
  std::string Pending;
  size_t Next = 0;
  // Where the search for the next LF goes on, so a long line is scanned once.
  size_t Scanned = 0;
  bool AtEnd = false;
};

// A failed open is passed over: the first read fails instead.
void OpenTextFile(TextFile& file, const std::string& path);
// The next line without its LF (a CR before it stays); false when no line
// is left. A line end at the very end of the file opens no further line.
// The file is closed once no line is left. An I/O failure when the file
// cannot be read; the process ends then, and the file with it.
bool ReadTextLine(TextFile& file, std::string& line);
// For a reader that stops before the end; closing twice is harmless.
void CloseTextFile(TextFile& file);
