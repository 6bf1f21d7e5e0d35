#include "base/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct SplitCase {
  std::string line;
  std::vector<std::string> expected;
};

// The lines where a C runtime's argv would differ are the point here: a
// sensor line must reach the run as PRTG wrote it.
TEST(SplitCommandLineTest, FollowsTheHostRulesNotTheRuntimeRules) {
  const SplitCase cases[] = {
      {"Vantrel.exe Line1.Prf Strt=10,No=8", {"Vantrel.exe", "Line1.Prf", "Strt=10,No=8"}},
      {"Vantrel.exe \"Plant 1.Prf\" Strt=1", {"Vantrel.exe", "Plant 1.Prf", "Strt=1"}},
      {"\"C:\\Program Files\\Vantrel.exe\" x", {"C:\\Program Files\\Vantrel.exe", "x"}},
      // A backslash before a closing quote escapes nothing.
      {"p \"C:\\Dir\\\" next", {"p", "C:\\Dir\\", "next"}},
      // Nor before an opening one: the quote keeps the blank inside.
      {"p a\\\"b c", {"p", "a\\b c"}},
      // Doubled quotes open and close again; no quote is kept.
      {"p \"a\"\"b\"", {"p", "ab"}},
      {"p x\"y z\"w", {"p", "xy zw"}},
      // Every control character separates, as a blank does.
      {std::string("p a\tb") + '\x01' + 'c' + '\x1f' + "d\re\nf",
       {"p", "a", "b", "c", "d", "e", "f"}},
      {"  \t p   a  ", {"p", "a"}},
      // Bytes of code 128 and above are text, not separators.
      {"p \xe4\xa0x", {"p", "\xe4\xa0x"}},
      {"", {}},
      {" \t ", {}},
  };
  for (const SplitCase& c : cases) {
    EXPECT_EQ(SplitCommandLine(c.line), c.expected) << "line: [" << c.line << "]";
  }
}

}  // namespace
