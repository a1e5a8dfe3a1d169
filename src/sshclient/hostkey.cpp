/*
 * Builds a callback that accepts or refuses a server's host key by known_hosts and, for an unknown
 * host, by the user's answer. hostKeyCallback parses the file once; the returned check looks keys
 * up in that parsed copy and appends a line to the file when the user agrees. SplitAddress serves
 * both the lookup and the saved line.
 */
#include "sshclient/hostkey.hpp"

#include <openssl/sha.h>

#include <charconv>
#include <cstdio>
#include <memory>

#include "base/base64.hpp"
#include "base/files.hpp"
#include "model/target.hpp"
#include "sshclient/known_hosts.hpp"
#include "sshclient/known_hosts_file.hpp"

namespace vesk::sshclient {
namespace {

// Room for hundreds of thousands of host keys.
constexpr uint64_t kKnownHostsLimit = uint64_t{64} << 20;

struct HostPort {
  std::string host;
  std::string port;
};

HostPort SplitAddress(std::string_view address) {
  // An address that does not split is taken whole as the host, with port 22; brackets still around
  // it are then removed, so an unsplit "[::1]" gives "::1".
  HostPort hp{std::string(address), "22"};
  if (auto split = model::SplitHostPort(address)) hp = {split->first, split->second};
  if (hp.host.size() >= 2 && hp.host.front() == '[' && hp.host.back() == ']')
    hp.host = hp.host.substr(1, hp.host.size() - 2);
  return hp;
}

struct CheckState {
  KnownHosts hosts;
  Prompter& prompter;
  std::string path;

  Result<void> check(const std::string& hostAddress, const PublicKey& key) const {
    const HostPort hp = SplitAddress(hostAddress);
    int port = 22;
    std::from_chars(hp.port.data(), hp.port.data() + hp.port.size(), port);
    const HostKeyMatch match = hosts.Lookup(hp.host, port, key.blob);
    // Only an unknown host gets as far as the question; a revoked or changed key is refused
    // without one.
    switch (match.status) {
      case HostKeyStatus::Known:
        return {};
      case HostKeyStatus::Revoked:
        return Fail(hosts.RevokedError(match));
      case HostKeyStatus::Changed:
        return Fail(
            Format("警告: %s 的主机密钥与记录不符,可能是中间人攻击,已拒绝连接", {hostAddress}));
      case HostKeyStatus::Unknown:
        break;
    }
    if (!prompter.Confirm(Format("未知主机 %s,指纹 %s\n是否信任并保存该主机密钥?",
                                 {hostAddress, Fingerprint(key.blob)})))
      return Fail("用户拒绝信任该主机密钥");
    const std::string line =
        normalizeHost(hostAddress) + " " + key.type + " " + Base64Encode(key.blob) + "\n";
    // A failed save refuses the connection even though the user agreed.
    if (auto appended = AppendLine(path, line); !appended) return appended;
    std::fprintf(stderr, "主机密钥已保存至 %s\n", path.c_str());
    return {};
  }
};

}  // namespace

std::string Fingerprint(std::string_view blob) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(blob.data()), blob.size(), digest);
  return "SHA256:" +
         Base64Encode(std::string_view(reinterpret_cast<char*>(digest), sizeof digest), false);
}

std::string normalizeHost(std::string_view address) {
  const HostPort hp = SplitAddress(address);
  // For example, "example.org:2222" becomes "[example.org]:2222", while port 22 leaves the bare
  // host, as known_hosts entries have it.
  return hp.port == "22" ? hp.host : "[" + hp.host + "]:" + hp.port;
}

Result<HostKeyCheck> hostKeyCallback(const std::string& path, Prompter& prompter) {
  if (const std::string dir = DirOf(path); !dir.empty()) {
    if (auto made = MakeDirs(dir); !made) return Fail(made.error());
  }
  // The first run then reads an empty file instead of failing on a missing one.
  if (auto created = CreateIfMissing(path); !created) return Fail(created.error());
  auto text = ReadFile(path, kKnownHostsLimit);
  if (!text) return Fail(Error::Wrap(text.error(), "加载 known_hosts 失败: %w"));
  auto hosts = KnownHosts::Parse(*text, path);
  if (!hosts) return Fail(Error::Wrap(hosts.error(), "加载 known_hosts 失败: %w"));
  // The state holds the prompter by reference, so the prompter must outlive the returned check.
  auto state = std::make_shared<const CheckState>(CheckState{std::move(*hosts), prompter, path});
  return HostKeyCheck([state](const std::string& hostAddress, const std::string&,
                              const PublicKey& key) { return state->check(hostAddress, key); });
}

}  // namespace vesk::sshclient
