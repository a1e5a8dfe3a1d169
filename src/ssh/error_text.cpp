#include "ssh/error_text.hpp"

#include <libssh/libssh.h>

#include <utility>

#include "base/system_text.hpp"
#include "base/visible_text.hpp"

namespace vesk::ssh {
namespace {

// What libssh names in "kex error : no match for method NAME: server [...], client [...]".
constexpr std::pair<std::string_view, std::string_view> kAlgorithmKinds[] = {
    {"kex algos", "密钥交换算法"},    {"server host key algo", "主机密钥算法"},
    {"encryption", "加密算法"},       {"mac algo", "MAC 算法"},
    {"compression algo", "压缩算法"},
};

// A system error's description as libssh passes it on ("Connection reset by peer").
std::string SocketCause(std::string_view description) {
  if (auto known = KnownSystemText(description)) return *known;
  return "网络错误(" + std::string(description) + ")";
}

bool Take(std::string_view& text, std::string_view prefix) {
  if (!text.starts_with(prefix)) return false;
  text.remove_prefix(prefix.size());
  return true;
}

// "channel N error (CODE) REASON" after libssh's prefix; the codes are the protocol's.
std::string OpenFailure(std::string_view rest) {
  const size_t open = rest.find("error (");
  const size_t close = rest.find(") ", open);
  if (open == std::string_view::npos || close == std::string_view::npos) {
    return "通道被拒绝(" + std::string(rest) + ")";
  }
  const std::string_view code = rest.substr(open + 7, close - open - 7);
  const std::string reason(rest.substr(close + 2));
  const std::string_view why = code == "1"   ? "服务器禁止转发"
                               : code == "2" ? "服务器无法连接"
                               : code == "3" ? "服务器不支持该通道"
                               : code == "4" ? "服务器资源不足"
                                             : "通道被拒绝";
  return std::string(why) + "(" + reason + ")";
}

}  // namespace

std::string SshErrorText(std::string_view text) {
  std::string_view rest = text;
  if (rest == "Socket error: disconnected") return "服务器关闭了连接";
  if (Take(rest, "Socket error: ") ||
      Take(rest, "Writing packet: error on socket (or connection closed): ")) {
    return SocketCause(rest);
  }
  if (Take(rest, "Received SSH_MSG_DISCONNECT: ")) {
    // "CODE:REASON"; the reason is the server's own text.
    const size_t colon = rest.find(':');
    const std::string_view reason = colon == std::string_view::npos ? rest : rest.substr(colon + 1);
    // What sshd says when a client passed its MaxAuthTries.
    if (reason == "Too many authentication failures") return "服务器断开了连接: 认证失败次数过多";
    // The server's own words, quoted and on this one line, so that they stay the server's.
    return reason.empty() ? "服务器断开了连接"
                          : "服务器断开了连接,服务器给出的原因: “" + VisibleText(reason) + "”";
  }
  // "The 'rsa-sha2-512' key type of size 768 is not allowed by RSA_MIN_SIZE"
  if (const size_t size = rest.find("' key type of size ");
      rest.starts_with("The '") && size != std::string_view::npos &&
      rest.ends_with(" is not allowed by RSA_MIN_SIZE")) {
    rest.remove_prefix(size + std::string_view("' key type of size ").size());
    const std::string bits(rest.substr(0, rest.find(' ')));
    return "RSA 密钥只有 " + bits + " 位,过短不安全,不予使用(至少需要 1024 位)";
  }
  if (Take(rest, "Too much prompts requested by the server: ")) {
    const std::string count(rest.substr(0, rest.find(' ')));
    return "服务器的键盘交互认证一次提出了 " + count + " 个问题,超出上限,已中止";
  }
  if (Take(rest, "kex error : no match for method ")) {
    const size_t colon = rest.find(": ");
    const std::string_view method = rest.substr(0, colon);
    std::string_view kind = "算法";
    for (const auto& [name, chinese] : kAlgorithmKinds) {
      if (method.starts_with(name)) kind = chinese;
    }
    const std::string offers(colon == std::string_view::npos ? "" : rest.substr(colon + 2));
    return "与服务器没有共同的" + std::string(kind) + "(" + offers + ")";
  }
  if (Take(rest, "Channel opening failure: ")) return OpenFailure(rest);
  if (rest.starts_with("Timeout")) return "等待服务器超时";
  if (rest.empty()) return "SSH 错误";
  return "SSH 错误(" + std::string(text) + ")";
}

Error SshError(ssh_session_struct* session) {
  return Error(SshErrorText(ssh_get_error(session)));
}

}  // namespace vesk::ssh
