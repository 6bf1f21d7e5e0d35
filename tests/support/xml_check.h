// Documents of the Xml output form, read by a real XML parser.
#pragma once

#include <string>

// Strict reading: no recovery, no network. When the document is not
// well-formed, error holds the parser's complaint with its line and column.
bool IsWellFormedXml(const std::string& document, std::string& error);

// The element tree of a well-formed document as names, children in
// parentheses: "Prtg(Result(Channel,Value),Text)". "" when not well-formed.
std::string ElementOutline(const std::string& document);
