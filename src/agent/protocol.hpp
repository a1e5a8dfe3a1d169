#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The few messages of the SSH agent protocol that a client needs: the key list and signatures.
// Pure functions over bytes, so that they can be fuzzed without a peer.
namespace vesk::agent {

inline constexpr uint8_t kFailure = 5;
inline constexpr uint8_t kRequestIdentities = 11;
inline constexpr uint8_t kIdentitiesAnswer = 12;
inline constexpr uint8_t kSignRequest = 13;
inline constexpr uint8_t kSignResponse = 14;

// Messages larger than this are refused, as OpenSSH's agent client does.
inline constexpr uint32_t kMaxMessage = 256 * 1024;

// One key the agent holds: its public key in wire encoding and the comment it was added with.
struct Identity {
  std::string blob;
  std::string comment;
  bool operator==(const Identity&) const = default;
};

struct SignRequest {
  std::string key_blob;
  std::string data;
  uint32_t flags = 0;
};

// The message's type, or nothing for an empty message.
std::optional<uint8_t> MessageType(std::string_view message);

// The message with its four-byte length in front, as it goes on the wire.
std::string Frame(std::string_view message);
// The length that a frame's first four bytes announce.
uint32_t FrameLength(std::string_view header);

// The key list of an identities answer; nothing when the message is not a well-formed one.
std::optional<std::vector<Identity>> ParseIdentities(std::string_view message);
std::string IdentitiesAnswer(const std::vector<Identity>& identities);

std::optional<SignRequest> ParseSignRequest(std::string_view message);
// The signature of a sign answer; nothing when the message is not a well-formed one.
std::optional<std::string> ParseSignature(std::string_view message);

// The key type named at the start of a public key's wire encoding ("ssh-ed25519"); empty when
// the encoding does not start with a readable name.
std::string KeyTypeName(std::string_view blob);

std::string RequestIdentities();
std::string FailureAnswer();

}  // namespace vesk::agent
