// known_hosts is edited by hand and by other tools: reading it must never crash, a refusal must
// name the line, and a line we append for a host must read back as that host's key.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/base64.hpp"
#include "known_hosts/known_hosts.hpp"

namespace {

using namespace vesk::known_hosts;

void Check(bool ok) {
  if (!ok) std::abort();
}

// A host a user can type that no pattern syntax can misread.
bool IsPlainHost(std::string_view h) {
  return !h.empty() &&
         h.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789.-:") == std::string_view::npos;
}

// ssh-ed25519 with an all-zero key: a valid wire encoding.
std::string Ed25519Blob() {
  const std::string type = "ssh-ed25519";
  std::string blob = std::string("\0\0\0", 3) + static_cast<char>(type.size()) + type;
  blob += std::string("\0\0\0", 3) + static_cast<char>(32) + std::string(32, '\0');
  return blob;
}

}  // namespace

// Input: the host to look up, a line feed, then the file's text.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const size_t nl = input.find('\n');
  const std::string_view host = nl == std::string_view::npos ? input : input.substr(0, nl);
  const std::string_view text = nl == std::string_view::npos ? "" : input.substr(nl + 1);
  const int port = size % 2 == 0 ? 22 : 2222;
  const std::string blob = Ed25519Blob();

  auto hosts = KnownHosts::Parse(text, "kh");
  if (!hosts) {
    Check(hosts.error().Text().starts_with("kh 第 "));
  } else {
    const HostKeyMatch match = hosts->Lookup(host, port, blob);
    Check(match.status != HostKeyStatus::kKnown || match.line >= 1);
  }

  if (IsPlainHost(host)) {
    // The host field as the host-key check writes it.
    const std::string field =
        port == 22 ? std::string(host) : "[" + std::string(host) + "]:" + std::to_string(port);
    const std::string line = field + " ssh-ed25519 " + vesk::Base64Encode(blob) + "\n";
    auto own = KnownHosts::Parse(line, "kh");
    Check(own.has_value());
    Check(own->Lookup(host, port, blob).status == HostKeyStatus::kKnown);
  }
  return 0;
}
