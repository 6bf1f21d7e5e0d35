// Who the PLC says it is, where it answers the requests for it: a LOGO!
// and some gateways answer none, which is no fault.
#pragma once

#include <string>

#include "snap7.h"

struct CpuIdentity {
  // The library's code of the order-code request; the rest is empty unless 0.
  int Result = 0;
  std::string OrderCode;
  std::string ModuleType;
  std::string ModuleName;
  // "S7-300" and the like, from the module type name or the order code;
  // "" when unknown.
  std::string Family;
  // The CPU answered the status list of its operating state as that list:
  // a profile can ask for its state.
  bool StateGiven = false;
  // Its mode as the list codes it, and the mode's name ("RUN", "STOP
  // (memory reset)"); "" when the PLC did not say or named no mode.
  int Mode = 0;
  std::string RunState;
};

CpuIdentity ReadCpuIdentity(S7Object client);
// "6ES7 315-2EH14-0AB0, CPU 315-2 PN/DP (S7-300)", or why there is none.
std::string IdentityText(const CpuIdentity& identity);
