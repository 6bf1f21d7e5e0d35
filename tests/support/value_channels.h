// Value channels as each output form shows them, and the four runs that
// show one profile's channels in every form.
#pragma once

#include <string>
#include <vector>

struct ValueChannel {
  const char* Address;
  const char* Name;
  const char* Unit;
  // As the line writes it; a Real or LReal is a floating channel in Xml.
  const char* Type;
  const char* Value;
  // As Statistic and ConText name the channel.
  const char* Key;
  // What the Plugin form's performance item carries after the value: the
  // unit where the Monitoring Plugins know it.
  const char* PerformanceUnit = "";
};

// The profile "{ip}" (the simulator's address), rack 0, slot `slot`, the
// description and a value line for each channel.
std::string ValueChannelsProfile(const std::string& description, const std::string& slot,
                                 const std::vector<ValueChannel>& channels);

// What a run that reads the channels writes in `form` (Xml, Statistic,
// ConText or Plugin): the Statistic form shows only the first ten and
// names the rest in its summary.
std::string ValueChannelsOutput(const std::string& form, const std::string& description,
                                const std::vector<ValueChannel>& channels);

// One run in each of the four forms against a simulator with `plcOptions` at
// `addressBase` + (firstHost + the form's place): each writes exactly
// ValueChannelsOutput and ends with status 0.
void ExpectValueChannelsInEveryForm(const std::string& addressBase, int firstHost,
                                    const std::string& profile,
                                    const std::vector<std::string>& plcOptions,
                                    const std::string& description,
                                    const std::vector<ValueChannel>& channels);
