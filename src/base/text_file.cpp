#include "base/text_file.h"

#include "base/unicode.h"
#include "platform/platform.h"

namespace {

constexpr size_t ChunkSize = 64 * 1024;

TextEncoding EncodingOfMark(const std::string& start) {
  if (start.compare(0, 2, "\xFF\xFE") == 0) return TextEncoding::Utf16LittleEndian;
  if (start.compare(0, 2, "\xFE\xFF") == 0) return TextEncoding::Utf16BigEndian;
  return TextEncoding::Bytes;
}

// Appends up to ChunkSize bytes of the file to the text not yet handed out,
// decoded where the file is UTF-16; at the end of the file sets AtEnd.
void ReadChunk(TextFile& file) {
  std::string& target = file.Encoding == TextEncoding::Bytes ? file.Pending : file.Undecoded;
  size_t kept = target.size();
  target.resize(kept + ChunkSize);
  size_t got = ReadFileChunk(file.Handle, &target[kept], ChunkSize, file.Path);
  target.resize(kept + got);
  file.AtEnd = got == 0;
  if (file.Encoding == TextEncoding::Bytes) return;
  if (file.Encoding == TextEncoding::Undecided) {
    // The mark is two bytes, and a read may hand over fewer.
    if (file.Undecoded.size() < 2 && !file.AtEnd) return;
    file.Encoding = EncodingOfMark(file.Undecoded);
    if (file.Encoding == TextEncoding::Bytes) {
      file.Pending += file.Undecoded;
      file.Undecoded.clear();
      return;
    }
  }
  bool bigEndian = file.Encoding == TextEncoding::Utf16BigEndian;
  file.Undecoded.erase(0, AppendUtf16AsUtf8(file.Undecoded, bigEndian, file.AtEnd, file.Pending));
}

}  // namespace

void OpenTextFile(TextFile& file, const std::string& path) {
  file = TextFile();
  file.Path = path;
  file.Handle = OpenFileForReading(path);
}

void OpenNotepadTextFile(TextFile& file, const std::string& path) {
  OpenTextFile(file, path);
  file.Encoding = TextEncoding::Undecided;
}

bool ReadTextLine(TextFile& file, std::string& line) {
  for (;;) {
    size_t end = file.Pending.find('\n', file.Scanned);
    if (end != std::string::npos) {
      line.assign(file.Pending, file.Next, end - file.Next);
      file.Next = end + 1;
      file.Scanned = file.Next;
      return true;
    }
    if (file.AtEnd) {
      if (file.Next >= file.Pending.size()) {
        CloseTextFile(file);
        return false;
      }
      line.assign(file.Pending, file.Next, std::string::npos);
      file.Pending.clear();
      file.Next = 0;
      file.Scanned = 0;
      return true;
    }
    // Keep only the line begun so far before reading on.
    file.Pending.erase(0, file.Next);
    file.Scanned = file.Pending.size();
    file.Next = 0;
    ReadChunk(file);
  }
}

void CloseTextFile(TextFile& file) {
  ReleaseFile(file.Handle);
  file.Handle = -1;
  file.Pending.clear();
  file.Pending.shrink_to_fit();
  file.Undecoded.clear();
  file.Undecoded.shrink_to_fit();
}
