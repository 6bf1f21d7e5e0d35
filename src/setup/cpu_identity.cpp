#include "setup/cpu_identity.h"

#include <cstring>

#include "base/text.h"
#include "plc/cpu_state.h"
#include "plc/plc_connection.h"
#include "setup/plc_hints.h"

namespace {

template <size_t N>
std::string FieldText(const char (&field)[N]) {
  return Trimmed(std::string(field, strnlen(field, N)));
}

}  // namespace

CpuIdentity ReadCpuIdentity(S7Object client) {
  CpuIdentity identity;
  TS7OrderCode order;
  std::memset(&order, 0, sizeof order);
  identity.Result = Cli_GetOrderCode(client, &order);
  if (identity.Result != 0) return identity;
  identity.OrderCode = FieldText(order.Code);
  TS7CpuInfo info;
  std::memset(&info, 0, sizeof info);
  if (Cli_GetCpuInfo(client, &info) == 0) {
    identity.ModuleType = FieldText(info.ModuleTypeName);
    identity.ModuleName = FieldText(info.ModuleName);
  }
  identity.Family = FamilyOfCpu(identity.ModuleType, identity.OrderCode);
  if (ReadCpuMode(client, identity.Mode) == 0) {
    identity.StateGiven = true;
    identity.RunState = CpuModeName(identity.Mode);
  }
  return identity;
}

std::string IdentityText(const CpuIdentity& identity) {
  if (identity.Result != 0) return "no identity given (" + LibraryText(identity.Result) + ")";
  std::string text = identity.OrderCode;
  if (!identity.ModuleType.empty()) text += ", " + identity.ModuleType;
  if (!identity.ModuleName.empty() && identity.ModuleName != identity.ModuleType) {
    text += " \"" + identity.ModuleName + "\"";
  }
  if (!identity.Family.empty()) text += " (" + identity.Family + ")";
  if (!identity.RunState.empty()) text += ", " + identity.RunState;
  return text;
}
