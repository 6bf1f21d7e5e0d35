#include "support/xml_check.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>

#include <climits>
#include <memory>

namespace {

struct DocumentFree {
  void operator()(xmlDoc* document) const { xmlFreeDoc(document); }
};
using Document = std::unique_ptr<xmlDoc, DocumentFree>;

// Diagnostics come back through the error record, not printed on stderr.
Document Parse(const std::string& text, std::string& error) {
  error.clear();
  if (text.size() > static_cast<size_t>(INT_MAX)) {
    error = "document too large for the parser";
    return nullptr;
  }
  xmlInitParser();
  xmlResetLastError();
  Document document(xmlReadMemory(text.data(), static_cast<int>(text.size()), "output.xml", nullptr,
                                  XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
  const xmlError* last = xmlGetLastError();
  // Without recovery a fatal error yields no document; an error the parser
  // carried on past still makes the document unfit for a host.
  if (document == nullptr || (last != nullptr && last->level >= XML_ERR_ERROR)) {
    if (last != nullptr && last->message != nullptr) {
      std::string message = last->message;
      while (!message.empty() && message.back() == '\n') message.pop_back();
      error = "line " + std::to_string(last->line) + ", column " + std::to_string(last->int2) +
              ": " + message;
    } else {
      error = "the parser gave no document";
    }
    return nullptr;
  }
  return document;
}

void Outline(const xmlNode* element, std::string& out) {
  out += reinterpret_cast<const char*>(element->name);
  bool first = true;
  for (const xmlNode* child = element->children; child != nullptr; child = child->next) {
    if (child->type != XML_ELEMENT_NODE) continue;
    out += first ? "(" : ",";
    first = false;
    Outline(child, out);
  }
  if (!first) out += ")";
}

}  // namespace

bool IsWellFormedXml(const std::string& document, std::string& error) {
  return Parse(document, error) != nullptr;
}

std::string ElementOutline(const std::string& document) {
  std::string error;
  Document parsed = Parse(document, error);
  if (parsed == nullptr) return "";
  std::string out;
  if (const xmlNode* root = xmlDocGetRootElement(parsed.get())) Outline(root, out);
  return out;
}
