// The PLC's address as the profile gives it and as the library is to read it.
#pragma once

#include <string>

// An IPv4 address of four decimal parts, each 0 to 255 with any number of
// leading zeros ("192.168.000.010", as some panels show addresses), in its
// plain form ("192.168.0.10"): the library would read a part with a leading
// zero as octal and reach another PLC. Blanks around the address stay where
// they are; any other text is returned as it is.
std::string PlainAddress(const std::string& text);
// Four such parts, blanks around them allowed.
bool IsIpv4Address(const std::string& text);
