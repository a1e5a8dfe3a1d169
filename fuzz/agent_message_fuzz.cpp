// The agent's answers are outside input: the key list and the signature come from whatever
// program listens on SSH_AUTH_SOCK or the agent's pipe. Reading them must never crash, and what
// is read must be exactly what was sent, so that nothing is lost or invented on the way to libssh.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "agent/protocol.hpp"

namespace {

namespace agent = vesk::agent;

void Check(bool ok) {
  if (!ok) std::abort();
}

std::string U32(uint32_t value) {
  std::string out;
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((value >> shift) & 0xff);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);

  if (auto keys = agent::ParseIdentities(input)) {
    Check(agent::IdentitiesAnswer(*keys) == input);
    for (const auto& key : *keys) {
      const std::string type = agent::KeyTypeName(key.blob);
      for (const char c : type) Check(c > ' ' && c <= '~');
    }
  }

  if (auto sign = agent::ParseSignRequest(input)) {
    const std::string again = std::string(1, static_cast<char>(agent::kSignRequest)) +
                              agent::Frame(sign->key_blob) + agent::Frame(sign->data) +
                              U32(sign->flags);
    Check(again == input);
  }

  if (auto signature = agent::ParseSignature(input)) {
    Check(std::string(1, static_cast<char>(agent::kSignResponse)) + agent::Frame(*signature) ==
          input);
  }

  // A frame carries its message whole.
  const std::string frame = agent::Frame(input);
  Check(agent::FrameLength(frame) == size && frame.substr(4) == input);
  Check(agent::MessageType(input).has_value() == (size > 0));
  return 0;
}
