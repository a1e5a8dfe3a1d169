/*
 * Prepares a login with the agent's keys and words the agent's failures for the user. A key path
 * is first reduced to its public blob in wire encoding; then the agent is asked for its list, and
 * the listed blobs are compared with that one byte for byte. Keys that remain are kept in both
 * forms, the agent's own and libssh's.
 */
#include "agent/keys.hpp"

#include <libssh/libssh.h>

#include <algorithm>

#include "base/base64.hpp"

namespace vesk::agent {
namespace {

using KeyPtr = std::unique_ptr<ssh_key_struct, decltype(&ssh_key_free)>;

// The key as libssh reads it; empty for a key it cannot read, at which its own agent client
// would stop.
std::shared_ptr<ssh_key_struct> LibraryKey(const std::string& blob) {
  const std::string type = KeyTypeName(blob);
  const ssh_keytypes_e kind = ssh_key_type_from_name(type.c_str());
  // An unknown type is turned away before libssh is given the blob; the caller skips a null result
  // rather than failing the whole list.
  if (type.empty() || kind == SSH_KEYTYPE_UNKNOWN) return nullptr;
  ssh_key key = nullptr;
  if (ssh_pki_import_pubkey_base64(Base64Encode(blob).c_str(), kind, &key) != SSH_OK) {
    ssh_key_free(key);
    return nullptr;
  }
  return {key, ssh_key_free};
}

// Gives the key in the same binary form as the agent's blobs, by exporting libssh's base64 text
// and decoding it.
std::optional<std::string> WireEncoding(ssh_key key) {
  char* b64 = nullptr;
  if (ssh_pki_export_pubkey_base64(key, &b64) != SSH_OK) return std::nullopt;
  auto blob = Base64Decode(b64);
  ssh_string_free_char(b64);
  if (!blob) return std::nullopt;
  return std::move(*blob);
}

// Refuses at once, so that an encrypted key fails to load instead of prompting on the terminal.
int RefusePassphrase(const char*, char*, size_t, int, int, void*) {
  return -1;
}

// The public half named by a key path: the .pub beside it, the public part an OpenSSH private
// key file carries in the clear, or an unprotected PEM key. Never asks for a passphrase.
Result<std::string> PublicHalf(const std::string& path) {
  for (const bool beside : {true, false}) {
    ssh_key key = nullptr;
    const std::string file = beside ? path + ".pub" : path;
    const int rc = ssh_pki_import_pubkey_file(file.c_str(), &key);
    // Takes ownership before the result is looked at, so that every way out of this pass frees the
    // key.
    KeyPtr owned(key, ssh_key_free);
    if (rc == SSH_OK) {
      if (auto blob = WireEncoding(key)) return *blob;
    }
  }
  ssh_key key = nullptr;
  const int rc =
      ssh_pki_import_privkey_file(path.c_str(), nullptr, RefusePassphrase, nullptr, &key);
  KeyPtr owned(key, ssh_key_free);
  ssh_key pub = nullptr;
  if (rc == SSH_OK && ssh_pki_export_privkey_to_pubkey(key, &pub) == SSH_OK) {
    KeyPtr owned_pub(pub, ssh_key_free);
    if (auto blob = WireEncoding(pub)) return *blob;
  }
  return Fail(
      Format("读取公钥失败(%s): 找不到 %s.pub,也无法不用口令从私钥文件中读出公钥", path, path));
}

}  // namespace

std::string AgentFailureText(AgentFailure failure, bool signing, std::chrono::milliseconds limit) {
  // Rounded up, so a limit of 1500 ms reads as 2 seconds and one below a second never reads as 0.
  const auto seconds = std::chrono::ceil<std::chrono::seconds>(limit).count();
  switch (failure) {
    case AgentFailure::kTimeout:
      return signing
                 ? Format(
                       "SSH agent 在 %d 秒内没有完成签名(是否需要在 agent 中确认或触摸硬件密钥?)",
                       seconds)
                 : Format("SSH agent 在 %d 秒内没有应答", seconds);
    case AgentFailure::kClosed:
      return signing ? "SSH agent 在签名前关闭了连接" : "SSH agent 在列出密钥前关闭了连接";
    case AgentFailure::kGarbled:
      return "SSH agent 的应答无法识别";
    case AgentFailure::kRefused:
      return signing ? "SSH agent 拒绝签名(可能未在 agent 中确认,或硬件密钥不在)"
                     : "SSH agent 拒绝列出密钥";
  }
  return {};
}

Result<AgentLogin> OpenAgentLogin(const std::string& key_path,
                                  std::chrono::milliseconds list_limit) {
  AgentLogin login;
  login.key_path = key_path;
  std::optional<std::string> wanted;
  // The file is read before the agent is contacted, so an unreadable key path is reported even
  // when no agent runs.
  if (!login.key_path.empty()) {
    auto half = PublicHalf(login.key_path);
    if (!half) return Fail(half.error());
    wanted = std::move(*half);
  }
  auto agent = ConnectAgent(list_limit);
  if (!agent) return Fail(agent.error());
  login.agent = std::move(*agent);
  auto answer = login.agent->Exchange(RequestIdentities(), list_limit);
  if (!answer) return Fail(AgentFailureText(answer.error(), false, list_limit));
  // A refusal arrives as an ordinary message, so Exchange succeeds and the type has to be checked
  // before parsing.
  if (MessageType(*answer) == kFailure)
    return Fail(AgentFailureText(AgentFailure::kRefused, false, list_limit));
  auto keys = ParseIdentities(*answer);
  if (!keys) return Fail(AgentFailureText(AgentFailure::kGarbled, false, list_limit));
  // Counted before filtering: with three keys listed and none matching, the error below still says
  // 3.
  login.held = keys->size();
  if (keys->empty()) return Fail("SSH agent 中没有密钥(可用 ssh-add 添加)");
  for (auto& key : *keys) {
    if (wanted && key.blob != *wanted) continue;
    // LibraryKey reads the blob before the move empties it.
    if (auto parsed = LibraryKey(key.blob)) login.keys.push_back({std::move(key), parsed});
  }
  if (wanted && login.keys.empty()) {
    return Fail(Format("SSH agent 中没有私钥路径 %s 对应的密钥(agent 中有 %d 把密钥)",
                       login.key_path, login.held));
  }
  if (login.keys.empty()) return Fail("SSH agent 中的密钥类型都不受支持");
  return login;
}

}  // namespace vesk::agent
