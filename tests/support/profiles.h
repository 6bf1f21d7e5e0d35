// The profile the fault rows use: two counters of a press, the address left
// as {ip} for the row's own simulated PLC.
#pragma once

inline const char* const Press3 =
    "IP-Addr....: {ip}\r\n"
    "SPS-Rack...: 0\r\n"
    "SPS-Slot...: 2\r\n"
    "SPS-Type...: S7 - 300\r\n"
    "Description: Press 3\r\n"
    "* Z10: Parts good;pcs\r\n"
    "* Z11: Rejects\r\n";
