// What the run needs of the operating system. One POSIX and one Win32
// source implement it; nothing else in the program knows which it runs on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Once at process start: binary standard streams, no signal for a closed pipe.
void PreparePlatform();

std::string CurrentDirectory();
char PathSeparator();
// The fixed file that names the PRTG base folder; "" where the platform has none.
std::string PrtgPathFile();
// A regular file (not a folder) exists at the path.
bool FileExists(const std::string& path);
// The whole file as bytes; an I/O failure when it cannot be opened or read.
std::string ReadWholeFile(const std::string& path);

struct TimeOfDay {
  int Hour;
  int Minute;
  int Second;
};
TimeOfDay LocalTimeOfDay();

void PauseMilliseconds(int milliseconds);
// A single pass of the platform's window-message handling, where it has one.
void ProcessPendingMessages();

// The trace file: created for writing, truncated, and held so that nobody
// else may write it while the run has it. -1 when that cannot be done.
intptr_t CreateExclusiveFile(const std::string& path);
// An I/O failure when the bytes cannot all be written or the file closed.
void WriteFileBytes(intptr_t file, const std::string& bytes);
void CloseFile(intptr_t file);

bool StandardOutputIsTerminal();
// An I/O failure when standard output does not take all the bytes.
void WriteStandardOutput(const std::string& bytes);
void WriteStandardError(const std::string& text);
