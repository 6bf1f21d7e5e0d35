#include "report/result_output.h"

#include <cctype>

#include "run/text.h"

namespace {

bool IsXml(const RunState& state) { return state.Flavour == OutputFlavour::Xml; }

std::string UnitOrHash(const std::string& unit) { return unit.empty() ? "#" : unit; }

// "&" begins a reference only when a name or number and ";" follow it.
bool BeginsReference(const std::string& text, size_t ampersand) {
  static const char* const named[] = {"&amp;", "&lt;", "&gt;", "&quot;", "&apos;"};
  for (const char* reference : named) {
    if (text.compare(ampersand, std::char_traits<char>::length(reference), reference) == 0) {
      return true;
    }
  }
  size_t i = ampersand + 1;
  if (i >= text.size() || text[i] != '#') return false;
  ++i;
  // XML knows "&#x" only with a lower-case x.
  bool hex = i < text.size() && text[i] == 'x';
  if (hex) ++i;
  size_t digits = 0;
  unsigned long code = 0;
  while (i < text.size() && (hex ? std::isxdigit(static_cast<unsigned char>(text[i]))
                                 : std::isdigit(static_cast<unsigned char>(text[i])))) {
    int digit = std::isdigit(static_cast<unsigned char>(text[i]))
                    ? text[i] - '0'
                    : std::tolower(static_cast<unsigned char>(text[i])) - 'a' + 10;
    // Past the last code point the exact value no longer matters.
    if (code <= 0x10FFFF) code = code * (hex ? 16 : 10) + static_cast<unsigned long>(digit);
    ++i;
    ++digits;
  }
  if (digits == 0 || i >= text.size() || text[i] != ';') return false;
  // A reference to a character no document may hold is not well-formed either.
  return code == 0x9 || code == 0xA || code == 0xD || (code >= 0x20 && code <= 0xD7FF) ||
         (code >= 0xE000 && code <= 0xFFFD) || (code >= 0x10000 && code <= 0x10FFFF);
}

}  // namespace

std::string XmlText(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '&' && !BeginsReference(text, i)) {
      out += "&amp;";
    } else if (c == '<') {
      out += "&lt;";
    } else if (c == '>') {
      out += "&gt;";
    } else {
      out += c;
    }
  }
  return out;
}

std::string ChannelKey(const std::string& name) {
  std::string key = name;
  for (char special : std::string(" /\\[]*():")) {
    for (size_t p = key.find(special); p != std::string::npos; p = key.find(special)) {
      key = key.substr(0, p) + "_" + CutAt(key, p + 1, 99);
    }
  }
  return key;
}

void BeginResults(const RunState& state) {
  if (!IsXml(state)) return;
  WriteOutputLine("");
  WriteOutputLine("<Prtg>");
}

void EndResults(const RunState& state) {
  if (IsXml(state)) {
    WriteOutputLine("");
    WriteOutputLine("</Prtg>");
  }
  WriteOutputLine("");
}

void WriteChannel(RunState& state, const std::string& name, const std::string& value,
                  const std::string& unit) {
  ++state.ChannelCount;
  switch (state.Flavour) {
    case OutputFlavour::Xml:
      WriteOutputLine("");
      WriteOutputLine("<Result><Channel>" + XmlText(name) + "</Channel>");
      if (!unit.empty()) {
        WriteOutputLine("<Unit>Custom</Unit>");
        WriteOutputLine("<CustomUnit>" + XmlText(unit) + "</CustomUnit>");
      }
      WriteOutputLine("<Value>" + XmlText(value) + "</Value></Result>");
      break;
    case OutputFlavour::Statistic:
      // Statistic hosts take ten channels; the rest are dropped on purpose.
      if (state.ChannelCount > 10) return;
      WriteOutputLine("Message." + ChannelKey(name) + ": " + name + " (" + UnitOrHash(unit) + ")");
      WriteOutputLine("Statistic." + ChannelKey(name) + ": " + value);
      WriteOutputLine("");
      break;
    case OutputFlavour::ConText:
      WriteOutputLine("ConText." + ChannelKey(name) + " " + value + ", <" + name + " (" +
                      UnitOrHash(unit) + ")>");
      break;
  }
}

void WriteSummary(const RunState& state, const std::string& text) {
  if (IsXml(state)) {
    WriteOutputLine("");
    WriteOutputLine("<Text>" + XmlText(Trimmed(text)) + "</Text>");
  } else {
    WriteOutputLine("# " + Trimmed(text));
  }
}

void ReportError(RunState& state, const std::string& message) {
  state.ErrorReported = true;
  if (IsXml(state)) {
    WriteOutputLine("<Error>1</Error>");
    WriteOutputLine("<Text>" + XmlText(Trimmed(message)) + "</Text>");
    WriteOutputLine("");
  } else {
    WriteOutputLine("# Error: " + Trimmed(message));
  }
}

void ReportFatal(const RunState& state, const std::string& message) {
  if (IsXml(state)) {
    WriteOutputLine("<Prtg>");
    WriteOutputLine("");
    WriteOutputLine("<Error>1</Error>");
    WriteOutputLine("<Text>" + XmlText(Trimmed(message)) + "</Text>");
    WriteOutputLine("");
    WriteOutputLine("</Prtg>");
  } else {
    WriteOutputLine(message);
  }
}

// The error lines of ReportError, and the block ends with them.
void ReportAbort(RunState& state, const std::string& message) {
  ReportError(state, message);
  if (IsXml(state)) WriteOutputLine("</Prtg>");
}
