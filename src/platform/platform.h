// What the run needs of the operating system. One POSIX and one Win32
// source implement it; nothing else in the program knows which it runs on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

// Once at process start: binary standard streams, no signal for a closed pipe.
void PreparePlatform();

// The command-line parameters after the program's own path, split the way
// the platform's hosts pass them (on Windows from the whole command line).
std::vector<std::string> CommandLineParameters(int argc, char** argv);
// The name the program was started under, without its folder: on Linux that
// of the link a Monitoring Plugins host runs, on Windows that of the file
// (a renamed copy).
std::string ProgramFileName(int argc, char** argv);

std::string CurrentDirectory();
char PathSeparator();
// The fixed file that names the PRTG base folder; "" where the platform has none.
std::string PrtgPathFile();
// The fixed sensor directory an admin installs into: /etc/vantrel on Linux,
// the program's own folder on Windows; "" where the platform has none.
std::string FixedSensorDirectory();
// A regular file (not a folder) exists at the path.
bool FileExists(const std::string& path);
// A file opened for reading; -1 when it cannot be opened (the first read
// then fails instead).
intptr_t OpenFileForReading(const std::string& path);
// Up to size bytes into buffer; 0 at the end of the file. An I/O failure
// naming path when the read fails or the file was never opened.
size_t ReadFileChunk(intptr_t file, char* buffer, size_t size, const std::string& path);
// Closes a file opened for reading; nothing was written, so nothing can be lost.
void ReleaseFile(intptr_t file);

struct TimeOfDay {
  int Hour;
  int Minute;
  int Second;
};
TimeOfDay LocalTimeOfDay();

// Reaching the PLC. On POSIX systems the Snap7 client connects without
// blocking and gives up on a silent port after its ping timeout. On Windows
// it pings the PLC first, failing on a firewall that drops ICMP echo, and
// then connects blocking for as long as the system's own connect limit. The
// run gives the client this ping timeout for a limit of connectLimitMs...
int LibraryPingTimeout(int connectLimitMs);
// ...and tests the PLC's TCP port before each connect: 0 when a connection
// to it is accepted or refused within limitMs, or where the library's own
// connect keeps that limit; otherwise the library's code for an unreachable
// peer, which the run then reports without asking the library to connect.
int ProbePlcPort(const std::string& address, int port, int limitMs);

// What a TCP connect to the port met within limitMs: for a person setting
// up a sensor, who needs to know whether anything listens there.
// A router or this machine may say at once that no way leads there.
enum class PortAnswer { Accepted, Refused, Silent, HostUnreachable, NetworkUnreachable, NoAddress };
PortAnswer TestTcpPort(const std::string& address, int port, int limitMs);
// The system's error number for a timed-out socket operation, as the
// library keeps it in the low bits of its codes.
int SocketTimeoutError();
// The IPv4 address of a host name (or of an address in dots) in dots; false
// when the name does not resolve to one.
bool ResolveIpv4(const std::string& name, std::string& address);
// Milliseconds from some fixed moment, never going back: for durations.
long long MonotonicMilliseconds();
// This machine's date and time, in the record the library gives the PLC's.
std::tm LocalDateAndTime();

void PauseMilliseconds(int milliseconds);
// A single pass of the platform's window-message handling, where it has one.
void ProcessPendingMessages();

// The trace file: created for writing, truncated, and held so that nobody
// else may write it while the run has it. Only a regular file will do: a
// link is not followed and a pipe or device is refused without waiting on
// it. -1 when that cannot be done.
intptr_t CreateExclusiveFile(const std::string& path);
// An I/O failure when the bytes cannot all be written or the file closed.
void WriteFileBytes(intptr_t file, const std::string& bytes);
void CloseFile(intptr_t file);

// The character a byte of text that is no part of well-formed UTF-8 stands
// for: on Windows in the system's ANSI code page, the one Notepad saves as
// "ANSI" there; elsewhere in Windows-1252. U+FFFD for a byte the code page
// leaves undefined.
unsigned long AnsiCharacter(unsigned char byte);

// The text, given in UTF-8, in the system's ANSI code page, in which the
// program names files; false when a character of it has no place there.
// Where file names are bytes, the text as it is.
bool AnsiTextOfUtf8(const std::string& utf8, std::string& ansi);

bool StandardOutputIsTerminal();
// Standard output is a console window that shows characters, not bytes:
// Windows' console, whose code page is seldom that of the profiles. Never
// a terminal that reads the bytes itself, a pipe or a file.
bool StandardOutputTakesCharacters();
// Text given in UTF-8, written as characters to such a console; an I/O
// failure when it does not take them all.
void WriteConsoleCharacters(const std::string& utf8);
// An I/O failure when standard output does not take all the bytes.
void WriteStandardOutput(const std::string& bytes);
void WriteStandardError(const std::string& text);
