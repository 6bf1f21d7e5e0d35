// Every document of the Xml output form, over arbitrary texts, must be
// well-formed XML with the element tree a host expects, and each of its
// lines must end CR LF.
//
// Input: name|unit|value|summary|message|path, split at '|' (missing parts
// are empty). '|' is plain text to the output, so no byte worth trying is lost.

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "base/run_state.h"
#include "report/result_output.h"
#include "support/xml_check.h"

namespace {

constexpr size_t Parts = 6;

[[noreturn]] void Fault(const std::string& what, const std::string& document) {
  std::fprintf(stderr, "xml_output_fuzz: %s\n--- document ---\n", what.c_str());
  std::fwrite(document.data(), 1, document.size(), stderr);
  std::fprintf(stderr, "\n--- end ---\n");
  std::abort();
}

// Standard output goes straight to file descriptor 1, so the descriptor is
// pointed at an unlinked temporary file while the operations run.
std::string CapturedOutput(const std::function<void()>& operations) {
  static const int file = [] {
    char path[] = "/tmp/vantrel-fuzz-stdout-XXXXXX";
    int fd = mkstemp(path);
    if (fd < 0) Fault("cannot create a temporary file", "");
    unlink(path);
    return fd;
  }();
  std::fflush(stdout);
  FlushStandardOutput();
  if (ftruncate(file, 0) != 0 || lseek(file, 0, SEEK_SET) != 0) {
    Fault("cannot empty the temporary file", "");
  }
  const int saved = dup(STDOUT_FILENO);
  dup2(file, STDOUT_FILENO);
  operations();
  FlushStandardOutput();
  dup2(saved, STDOUT_FILENO);
  close(saved);
  std::string content;
  char chunk[4096];
  lseek(file, 0, SEEK_SET);
  for (ssize_t n; (n = read(file, chunk, sizeof chunk)) > 0;) {
    content.append(chunk, static_cast<size_t>(n));
  }
  return content;
}

void CheckDocument(const std::string& document, const std::string& expectedOutline) {
  std::string error;
  if (!IsWellFormedXml(document, error)) Fault("not well-formed: " + error, document);
  std::string outline = ElementOutline(document);
  if (outline != expectedOutline) {
    Fault("element tree " + outline + " where " + expectedOutline + " belongs", document);
  }
  if (document.size() < 2 || document.compare(document.size() - 2, 2, "\r\n") != 0) {
    Fault("the output does not end CR LF", document);
  }
  for (size_t i = 0; i < document.size(); ++i) {
    bool crBeforeLf = document[i] == '\r' && i + 1 < document.size() && document[i + 1] == '\n';
    bool lfAfterCr = document[i] == '\n' && i > 0 && document[i - 1] == '\r';
    if ((document[i] == '\r' && !crBeforeLf) || (document[i] == '\n' && !lfAfterCr)) {
      Fault("a line break other than CR LF at byte " + std::to_string(i), document);
    }
  }
}

RunState XmlState() {
  RunState state;
  state.Flavour = OutputFlavour::Xml;
  return state;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> part;
  for (size_t begin = 0; part.size() < Parts;) {
    size_t end = part.size() + 1 == Parts ? std::string::npos : input.find('|', begin);
    part.push_back(input.substr(begin, end == std::string::npos ? end : end - begin));
    begin = end == std::string::npos ? input.size() : end + 1;
  }
  const std::string& name = part[0];
  const std::string& unit = part[1];
  const std::string& value = part[2];
  const std::string& summary = part[3];
  const std::string& message = part[4];
  const std::string& path = part[5];

  RunState results = XmlState();
  CheckDocument(CapturedOutput([&] {
                  BeginResults(results);
                  WriteChannel(results, name, value, unit);
                  WriteSummary(results, summary);
                  EndResults(results);
                }),
                unit.empty() ? "Prtg(Result(Channel,Value),Text)"
                             : "Prtg(Result(Channel,Unit,CustomUnit,Value),Text)");

  RunState fatal = XmlState();
  CheckDocument(
      CapturedOutput([&] { ReportFatal(fatal, "Error 1006: Profile " + path + " missing..."); }),
      "Prtg(Error,Text)");

  RunState failed = XmlState();
  CheckDocument(CapturedOutput([&] {
                  BeginResults(failed);
                  ReportError(failed, message);
                  EndResults(failed);
                }),
                "Prtg(Error,Text)");
  if (!failed.ErrorReported) Fault("ReportError did not mark the error as reported", "");
  return 0;
}
