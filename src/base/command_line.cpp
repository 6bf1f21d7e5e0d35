#include "base/command_line.h"

namespace {

bool IsSeparator(char c) { return static_cast<unsigned char>(c) <= 32; }

}  // namespace

std::vector<std::string> SplitCommandLine(const std::string& line) {
  std::vector<std::string> items;
  size_t position = 0;
  while (position < line.size()) {
    if (IsSeparator(line[position])) {
      ++position;
      continue;
    }
    std::string item;
    bool quoted = false;
    for (; position < line.size(); ++position) {
      char c = line[position];
      if (c == '"') {
        quoted = !quoted;
      } else if (!quoted && IsSeparator(c)) {
        break;
      } else {
        item += c;
      }
    }
    items.push_back(item);
  }
  return items;
}
