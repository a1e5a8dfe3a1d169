#include "platform/process.hpp"

#include <cstdio>

namespace vesk::platform {

std::optional<Error> ProcessEndError(const ProcessEnd& end) {
  if (!end.signal.empty()) {
    std::string text = "被信号 " + end.signal + " 终止";
    if (end.core_dumped) text += "(已转储核心)";
    return Error(std::move(text), ErrorKind::kExitError);
  }
  if (end.exit_code == 0) return std::nullopt;
  // Windows reports exceptions as large codes such as 0xc000013a; they read better in hex.
  std::string code = std::to_string(end.exit_code);
  if (end.exit_code >= 65536) {
    char hex[24];
    std::snprintf(hex, sizeof hex, "0x%llx", static_cast<unsigned long long>(end.exit_code));
    code = hex;
  }
  return Error("退出码 " + code, ErrorKind::kExitError);
}

}  // namespace vesk::platform
