// Reading a text file a line at a time, so that memory follows the longest
// line and not the size of the file.
#pragma once

#include <cstdint>
#include <string>

// How the bytes of a file become the text its lines are cut from.
enum class TextEncoding { Bytes, Undecided, Utf16LittleEndian, Utf16BigEndian };

struct TextFile {
  intptr_t Handle = -1;
  std::string Path;
  // Bytes read but not yet handed out: lines from Next on.
  std::string Pending;
  size_t Next = 0;
  // Where the search for the next LF goes on, so a long line is scanned once.
  size_t Scanned = 0;
  bool AtEnd = false;
  TextEncoding Encoding = TextEncoding::Bytes;
  // Bytes of UTF-16 read but not yet decoded: the start of a character.
  std::string Undecoded;
};

// A failed open is passed over: the first read fails instead.
void OpenTextFile(TextFile& file, const std::string& path);
// The same for a file Notepad may have saved as "Unicode": UTF-16 that
// begins with its byte-order mark is handed out as UTF-8, the mark as the
// UTF-8 one; any other file as its bytes.
void OpenNotepadTextFile(TextFile& file, const std::string& path);
// The next line without its LF (a CR before it stays); false when no line
// is left. A line end at the very end of the file opens no further line.
// The file is closed once no line is left. An I/O failure when the file
// cannot be read; the process ends then, and the file with it.
bool ReadTextLine(TextFile& file, std::string& line);
// For a reader that stops before the end; closing twice is harmless.
void CloseTextFile(TextFile& file);
