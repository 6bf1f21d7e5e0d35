#include "run/text_file.h"

#include "platform/platform.h"

namespace {

constexpr size_t ChunkSize = 64 * 1024;

}  // namespace

void OpenTextFile(TextFile& file, const std::string& path) {
  file = TextFile();
  file.Path = path;
  file.Handle = OpenFileForReading(path);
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
    size_t kept = file.Pending.size();
    file.Pending.resize(kept + ChunkSize);
    size_t got = ReadFileChunk(file.Handle, &file.Pending[kept], ChunkSize, file.Path);
    file.Pending.resize(kept + got);
    file.AtEnd = got == 0;
  }
}

void CloseTextFile(TextFile& file) {
  ReleaseFile(file.Handle);
  file.Handle = -1;
  file.Pending.clear();
  file.Pending.shrink_to_fit();
}
