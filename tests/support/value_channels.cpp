#include "support/value_channels.h"

#include <gtest/gtest.h>

#include "support/expected_output.h"
#include "support/plc_simulator.h"

std::string ValueChannelsProfile(const std::string& description, const std::string& slot,
                                 const std::vector<ValueChannel>& channels) {
  std::string profile = "IP-Addr....: {ip}\r\nSPS-Rack...: 0\r\nSPS-Slot...: " + slot +
                        "\r\nDescription: " + description + "\r\n";
  for (const ValueChannel& c : channels) {
    profile += std::string("* ") + c.Address + ": " + c.Name + ";" + c.Unit + ";" + c.Type + "\r\n";
  }
  return profile;
}

std::string ValueChannelsOutput(const std::string& form, const std::string& description,
                                const std::vector<ValueChannel>& channels) {
  const std::string summary =
      "(SPS) " + description + ": " + std::to_string(channels.size()) + " Values";
  std::vector<std::string> lines;
  std::string performance;
  int shown = 0;
  std::vector<std::string> notShown;
  if (form == "Xml") lines = {"", "<Prtg>"};
  for (const ValueChannel& c : channels) {
    const std::string name = std::string(c.Address) + ": " + c.Name;
    const std::string unit = c.Unit[0] == '\0' ? "#" : c.Unit;
    const std::string type = c.Type;
    if (form == "Xml") {
      lines.insert(lines.end(), {"", "<Result><Channel>" + name + "</Channel>"});
      if (c.Unit[0] != '\0') {
        lines.insert(lines.end(), {"<Unit>Custom</Unit>", "<CustomUnit>" + unit + "</CustomUnit>"});
      }
      if (type == "Real" || type == "LReal") lines.push_back("<Float>1</Float>");
      lines.push_back(std::string("<Value>") + c.Value + "</Value></Result>");
    } else if (form == "Statistic" && ++shown > 10) {
      notShown.push_back(c.Address);
    } else if (form == "Statistic") {
      lines.insert(lines.end(), {std::string("Message.") + c.Key + ": " + name + " (" + unit + ")",
                                 std::string("Statistic.") + c.Key + ": " + c.Value, ""});
    } else if (form == "ConText") {
      lines.push_back(std::string("ConText.") + c.Key + " " + c.Value + ", <" + name + " (" + unit +
                      ")>");
    } else if (form == "Plugin") {
      performance += std::string(" '") + c.Address + " " + c.Name + "'=" + c.Value +
                     c.PerformanceUnit + ";;;;";
      lines.push_back(name + " = " + c.Value +
                      (c.Unit[0] == '\0' ? "" : std::string(" ") + c.Unit));
    }
  }
  if (form == "Plugin") {
    lines.insert(lines.begin(), "S7 COUNTERS OK - " + summary + " |" + performance);
    return Lines(lines, "\n");
  }
  if (form == "Xml") {
    lines.insert(lines.end(), {"", "<Text>" + summary + "</Text>", "", "</Prtg>", ""});
  } else if (notShown.empty()) {
    lines.insert(lines.end(), {"# " + summary, ""});
  } else {
    // The summary names every channel left out, by its address.
    std::string named;
    for (size_t i = 0; i < notShown.size(); ++i) {
      named += (i == 0 ? "" : i + 1 == notShown.size() ? " and " : ", ") + notShown[i];
    }
    lines.insert(lines.end(), {"# " + summary + "; " + std::to_string(notShown.size()) +
                                   " channels not shown (the Statistic form takes 10): " + named,
                               ""});
  }
  return Lines(lines);
}

void ExpectValueChannelsInEveryForm(const std::string& addressBase, int firstHost,
                                    const std::string& profile,
                                    const std::vector<std::string>& plcOptions,
                                    const std::string& description,
                                    const std::vector<ValueChannel>& channels) {
  const char* const forms[] = {"Xml", "Statistic", "ConText", "Plugin"};
  for (size_t i = 0; i < std::size(forms); ++i) {
    SCOPED_TRACE(forms[i]);
    ProcessResult result = RunAgainstSimulatedPlc(
        addressBase + std::to_string(firstHost + static_cast<int>(i)),
        std::string("Output=") + forms[i], profile, plcOptions, {"Line1.Prf"});
    EXPECT_EQ(result.Stdout, ValueChannelsOutput(forms[i], description, channels));
    EXPECT_EQ(result.ExitStatus, 0) << result.Stderr;
    EXPECT_EQ(result.Stderr, "");
    ExpectWellFormedIfXml(result.Stdout);
  }
}
