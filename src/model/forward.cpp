#include "model/forward.hpp"

#include <charconv>
#include <optional>
#include <vector>

#include "base/utf8.hpp"

namespace vesk::model {
namespace {

// The colon-separated parts, a bracketed one (an IPv6 address) taken whole without its brackets.
std::optional<std::vector<std::string>> SplitParts(std::string_view spec) {
  std::vector<std::string> parts;
  size_t pos = 0;
  for (;;) {
    std::string part;
    if (pos < spec.size() && spec[pos] == '[') {
      const size_t close = spec.find(']', pos);
      if (close == std::string_view::npos) return std::nullopt;
      part = spec.substr(pos + 1, close - pos - 1);
      pos = close + 1;
      if (pos < spec.size() && spec[pos] != ':') return std::nullopt;
    } else {
      const size_t colon = std::min(spec.find(':', pos), spec.size());
      part = spec.substr(pos, colon - pos);
      if (part.find_first_of("[]") != std::string::npos) return std::nullopt;
      pos = colon;
    }
    parts.push_back(std::move(part));
    if (pos >= spec.size()) return parts;
    ++pos;  // the colon
  }
}

std::optional<int> ParsePort(std::string_view text) {
  int value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || text[0] == '+' || text[0] == '-' || ec != std::errc() ||
      end != text.data() + text.size() || value < 1 || value > 65535) {
    return std::nullopt;
  }
  return value;
}

}  // namespace

Result<Forward> ParseForward(std::string_view entry) {
  const std::string_view text = TrimUnicodeSpace(entry);
  const auto fail = [&](std::string_view why) {
    return Fail("转发设置 \"" + std::string(entry) + "\" 有误: " + std::string(why));
  };
  Forward out;
  const char letter = text.empty() ? '\0' : text[0];
  if (letter == 'L') {
    out.kind = Forward::Kind::kLocal;
  } else if (letter == 'R') {
    out.kind = Forward::Kind::kRemote;
  } else if (letter == 'D') {
    out.kind = Forward::Kind::kDynamic;
  } else {
    return fail("应以 L、R 或 D 开头");
  }
  const bool dynamic = out.kind == Forward::Kind::kDynamic;
  const std::string_view usage = dynamic ? "格式应为 D [绑定地址:]端口"
                                 : letter == 'L' ? "格式应为 L [绑定地址:]端口:主机:主机端口"
                                                 : "格式应为 R [绑定地址:]端口:主机:主机端口";
  if (text.size() < 2 || (text[1] != ' ' && text[1] != '\t')) return fail(usage);
  const std::string_view spec = TrimUnicodeSpace(text.substr(1));
  const auto parts = SplitParts(spec);
  const size_t without_bind = dynamic ? 1 : 3;
  if (!parts || spec.empty() ||
      (parts->size() != without_bind && parts->size() != without_bind + 1)) {
    return fail(usage);
  }
  size_t at = 0;
  if (parts->size() == without_bind + 1) {
    out.bind_host = (*parts)[at++];
    // As in OpenSSH, an empty bind address means every interface.
    if (out.bind_host.empty()) out.bind_host = "*";
    if (out.bind_host.find_first_of(" \t") != std::string::npos) return fail(usage);
  }
  const auto port_of = [&](const std::string& part) -> Result<int> {
    if (const auto port = ParsePort(part)) return *port;
    return fail("端口必须是 1-65535 的数字: " + part);
  };
  auto bind_port = port_of((*parts)[at++]);
  if (!bind_port) return Fail(bind_port.error());
  out.bind_port = *bind_port;
  if (dynamic) return out;
  out.host = (*parts)[at++];
  if (out.host.empty() || out.host.find_first_of(" \t") != std::string::npos) return fail(usage);
  auto host_port = port_of((*parts)[at]);
  if (!host_port) return Fail(host_port.error());
  out.host_port = *host_port;
  return out;
}

}  // namespace vesk::model
