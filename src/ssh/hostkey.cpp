/*
 * Decides whether a server's host key is trusted, from the known_hosts file and, for an unknown
 * host, the user's answer. hostKeyCallback prepares and parses the file once and returns a
 * function that holds the result; each call looks the key up there, and a newly accepted key is
 * appended to the file, not to the parsed entries.
 */
#include "ssh/hostkey.hpp"

#include <openssl/sha.h>

#include <memory>

#include "base/base64.hpp"
#include "base/files.hpp"
#include "console/print.hpp"
#include "known_hosts/file.hpp"
#include "known_hosts/known_hosts.hpp"

namespace vesk::ssh {
namespace {

// Room for hundreds of thousands of host keys.
constexpr uint64_t kKnownHostsLimit = uint64_t{64} << 20;

struct CheckState {
  // The parsed entries and the path are owned, but the prompter is only referenced, so it must
  // outlive the returned check and its copies.
  known_hosts::KnownHosts hosts;
  console::Prompter& prompter;
  std::string path;

  Result<void> Check(const HostPort& host, const PublicKey& key) const {
    const std::string host_address = host.Address();
    const known_hosts::HostKeyMatch match = hosts.Lookup(host.host, host.port, key.blob);
    // Only an unknown host leads to the question below; a revoked or changed key is refused
    // without asking, so the user cannot wave it through.
    switch (match.status) {
      case known_hosts::HostKeyStatus::kKnown:
        return {};
      case known_hosts::HostKeyStatus::kRevoked:
        return Fail(hosts.RevokedError(match));
      case known_hosts::HostKeyStatus::kChanged:
        return Fail(
            Format("警告: %s 的主机密钥与记录不符,可能是中间人攻击,已拒绝连接", host_address));
      case known_hosts::HostKeyStatus::kUnknown:
        break;
    }
    if (!prompter.Confirm(Format("未知主机 %s,指纹 %s\n是否信任并保存该主机密钥?", host_address,
                                 Fingerprint(key.blob))))
      return Fail("用户拒绝信任该主机密钥");
    const std::string line =
        NormalizeHost(host) + " " + key.type + " " + Base64Encode(key.blob) + "\n";
    // A key that cannot be saved refuses the connection, even though the user said yes.
    if (auto appended = known_hosts::AppendLine(path, line); !appended) return appended;
    console::PrintErr(Format("主机密钥已保存至 %s\n", path));
    return {};
  }
};

}  // namespace

std::string Fingerprint(std::string_view blob) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(blob.data()), blob.size(), digest);
  // The 32 digest bytes give 43 Base64 characters; `false` leaves off the closing "=".
  return "SHA256:" +
         Base64Encode(std::string_view(reinterpret_cast<char*>(digest), sizeof digest), false);
}

std::string HostPort::Address() const {
  const std::string port_text = std::to_string(port);
  // A colon in the host means an IPv6 address, whose own colons would otherwise run into the
  // port's.
  return host.find(':') != std::string::npos ? "[" + host + "]:" + port_text
                                             : host + ":" + port_text;
}

std::string NormalizeHost(const HostPort& host) {
  // Brackets here mark a port other than 22, not IPv6 as in Address: port 22 gives "web01", where
  // Address gives "web01:22".
  return host.port == 22 ? host.host : "[" + host.host + "]:" + std::to_string(host.port);
}

Result<HostKeyCheck> hostKeyCallback(const std::string& path, console::Prompter& prompter) {
  // A bare file name has no directory to make.
  if (const std::string dir = DirOf(path); !dir.empty()) {
    if (auto made = MakeDirs(dir); !made) return Fail(made.error());
  }
  // On a first run this gives ReadFile an empty file to read instead of an error.
  if (auto created = known_hosts::CreateIfMissing(path); !created) return Fail(created.error());
  auto text = ReadFile(path, kKnownHostsLimit);
  if (!text) return Fail(Error::Wrap(text.error(), "加载 known_hosts 失败: %w"));
  auto hosts = known_hosts::KnownHosts::Parse(*text, path);
  if (!hosts) return Fail(Error::Wrap(hosts.error(), "加载 known_hosts 失败: %w"));
  // std::function needs something it can copy; copies of the check share this one parsed state.
  auto state = std::make_shared<const CheckState>(CheckState{std::move(*hosts), prompter, path});
  return HostKeyCheck(
      [state](const HostPort& host, const PublicKey& key) { return state->Check(host, key); });
}

}  // namespace vesk::ssh
