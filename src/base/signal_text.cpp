/*
 * Puts a Chinese word before common signal names by a linear search of a small table.
 */
#include "base/signal_text.hpp"

#include <utility>

namespace vesk {
namespace {

constexpr std::pair<std::string_view, std::string_view> kSignals[] = {
    {"INT", "中断"},      {"KILL", "强制结束"}, {"TERM", "终止请求"}, {"HUP", "挂断"},
    {"QUIT", "退出"},     {"SEGV", "段错误"},   {"ABRT", "异常中止"}, {"PIPE", "管道断开"},
    {"BUS", "总线错误"},  {"FPE", "算术错误"},  {"ILL", "非法指令"},  {"ALRM", "定时器"},
};

}  // namespace

std::string SignalText(std::string_view name) {
  for (const auto& [known, chinese] : kSignals) {
    // The match is exact, case included: "KILL" gives "强制结束(SIGKILL)", while "USR1" comes back
    // unchanged, without "SIG".
    if (known == name) return std::string(chinese) + "(SIG" + std::string(name) + ")";
  }
  return std::string(name);
}

}  // namespace vesk
