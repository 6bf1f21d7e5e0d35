// How a Windows host's whole command line falls apart into parameters.
// The C runtime's own argv follows other rules (backslash escapes, doubled
// quotes), which would change what a PRTG sensor line means.
#pragma once

#include <string>
#include <vector>

// Every item of the line, the program first. Items are separated by
// characters of code 32 or less; a stretch between double quotes belongs to
// one item, blanks included, and the quotes themselves are dropped. A
// backslash is an ordinary character. A quote left open runs to the end of
// the line; a pair of quotes alone still makes an (empty) item.
std::vector<std::string> SplitCommandLine(const std::string& line);
