#include "tunnel/socks_handshake.hpp"

#include <algorithm>
#include <array>
#include <utility>

namespace vesk::tunnel {
namespace {

constexpr uint8_t kConnectCommand = 1;
constexpr uint8_t kNoAuthentication = 0;
constexpr uint8_t kNoAcceptableMethod = 0xff;
// SOCKS 4 answers.
constexpr uint8_t kGranted4 = 90;
constexpr uint8_t kRejected4 = 91;
// SOCKS 5 answers and address types.
constexpr uint8_t kSucceeded5 = 0;
constexpr uint8_t kGeneralFailure5 = 1;
constexpr uint8_t kCommandNotSupported5 = 7;
constexpr uint8_t kAddressTypeNotSupported5 = 8;
constexpr uint8_t kIpv4Address = 1;
constexpr uint8_t kDomainName = 3;
constexpr uint8_t kIpv6Address = 4;
// A SOCKS 4 user name or 4a host name longer than this is no request a client means.
constexpr size_t kLongestName = 255;
// No request of any version is longer: 4a's two names and their ends after the fixed part.
constexpr size_t kLongestRequest = 8 + 2 * (kLongestName + 1);

uint8_t At(std::string_view bytes, size_t i) {
  return static_cast<uint8_t>(bytes[i]);
}

uint16_t PortAt(std::string_view bytes, size_t i) {
  return static_cast<uint16_t>((At(bytes, i) << 8) | At(bytes, i + 1));
}

std::string Ipv4Text(std::string_view b) {
  return std::to_string(At(b, 0)) + "." + std::to_string(At(b, 1)) + "." +
         std::to_string(At(b, 2)) + "." + std::to_string(At(b, 3));
}

// The address's usual text: lower-case groups without leading zeros, the longest run of two
// or more zero groups (the first of equals) written as "::".
std::string Ipv6Text(std::string_view b) {
  std::array<unsigned, 8> groups{};
  for (size_t i = 0; i < groups.size(); ++i) groups[i] = PortAt(b, 2 * i);
  size_t best = 0;
  size_t best_len = 0;
  for (size_t i = 0; i < groups.size();) {
    size_t j = i;
    while (j < groups.size() && groups[j] == 0) ++j;
    if (j - i > best_len) {
      best = i;
      best_len = j - i;
    }
    i = j == i ? i + 1 : j;
  }
  if (best_len < 2) best_len = 0;
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text;
  for (size_t i = 0; i < groups.size(); ++i) {
    if (best_len != 0 && i == best) {
      text += "::";
      i += best_len - 1;
      continue;
    }
    if (!text.empty() && text.back() != ':') text += ':';
    std::string group;
    for (unsigned g = groups[i]; group.empty() || g != 0; g >>= 4) group.insert(0, 1, kHex[g & 15]);
    text += group;
  }
  return text;
}

// A name a client sends must be one: empty ones, and control characters, are nobody's host.
bool UsableName(std::string_view name) {
  return !name.empty() &&
         std::ranges::none_of(name, [](char c) { return static_cast<uint8_t>(c) < 0x20; });
}

}  // namespace

void SocksHandshake::Feed(std::string_view bytes) {
  if (stage_ == Stage::kConnect) {
    early_.append(bytes);
    return;
  }
  if (stage_ != Stage::kReading) return;
  in_.append(bytes);
  Parse();
}

std::string SocksHandshake::TakeOutput() {
  return std::exchange(out_, {});
}

std::string SocksHandshake::TakeEarlyData() {
  return std::exchange(early_, {});
}

void SocksHandshake::Parse() {
  if (in_.empty()) return;
  // Told by the first byte of all; after a SOCKS 5 greeting, in_ starts with the request.
  if (version_ == 0) version_ = At(in_, 0);
  bool done = false;
  if (version_ == 4) {
    done = ParseVersion4();
  } else if (version_ == 5) {
    done = (greeted_ || ParseGreeting5()) && ParseRequest5();
  } else {
    // Not SOCKS at all: there is no answer it would understand.
    Refuse({});
    return;
  }
  if (!done && stage_ == Stage::kReading && in_.size() > kLongestRequest) {
    Refuse(Failed());
  }
}

bool SocksHandshake::ParseVersion4() {
  if (in_.size() < 8) return false;
  if (At(in_, 1) != kConnectCommand) {
    Refuse(Failed());
    return true;
  }
  const size_t user_end = in_.find('\0', 8);
  if (TooLong(8, user_end)) {
    Refuse(Failed());
    return true;
  }
  if (user_end == std::string::npos) return false;
  const uint16_t port = PortAt(in_, 2);
  const std::string_view ip = std::string_view(in_).substr(4, 4);
  // 4a: an address 0.0.0.x (x not 0) says a host name follows the user name.
  const bool named = At(ip, 0) == 0 && At(ip, 1) == 0 && At(ip, 2) == 0 && At(ip, 3) != 0;
  if (!named) {
    Connect(Ipv4Text(ip), port, user_end + 1);
    return true;
  }
  const size_t name_end = in_.find('\0', user_end + 1);
  if (TooLong(user_end + 1, name_end)) {
    Refuse(Failed());
    return true;
  }
  if (name_end == std::string::npos) return false;
  std::string name = in_.substr(user_end + 1, name_end - user_end - 1);
  if (!UsableName(name)) {
    Refuse(Failed());
    return true;
  }
  Connect(std::move(name), port, name_end + 1);
  return true;
}

bool SocksHandshake::ParseGreeting5() {
  if (in_.size() < 2) return false;
  const size_t count = At(in_, 1);
  if (in_.size() < 2 + count) return false;
  const std::string_view methods = std::string_view(in_).substr(2, count);
  if (methods.find(static_cast<char>(kNoAuthentication)) == std::string_view::npos) {
    Refuse(std::string{5, static_cast<char>(kNoAcceptableMethod)});
    return false;
  }
  out_ += std::string{5, static_cast<char>(kNoAuthentication)};
  greeted_ = true;
  in_.erase(0, 2 + count);
  return true;
}

bool SocksHandshake::ParseRequest5() {
  if (in_.size() < 4) return false;
  if (At(in_, 0) != 5) {
    Refuse(Answer5(kGeneralFailure5));
    return true;
  }
  if (At(in_, 1) != kConnectCommand) {
    Refuse(Answer5(kCommandNotSupported5));
    return true;
  }
  const uint8_t type = At(in_, 3);
  size_t start = 4;
  size_t length = 0;
  if (type == kIpv4Address) {
    length = 4;
  } else if (type == kIpv6Address) {
    length = 16;
  } else if (type == kDomainName) {
    if (in_.size() < 5) return false;
    start = 5;
    length = At(in_, 4);
  } else {
    Refuse(Answer5(kAddressTypeNotSupported5));
    return true;
  }
  if (in_.size() < start + length + 2) return false;
  const std::string_view address = std::string_view(in_).substr(start, length);
  const uint16_t port = PortAt(in_, start + length);
  if (type == kIpv4Address) {
    Connect(Ipv4Text(address), port, start + length + 2);
  } else if (type == kIpv6Address) {
    Connect(Ipv6Text(address), port, start + length + 2);
  } else if (UsableName(address)) {
    Connect(std::string(address), port, start + length + 2);
  } else {
    Refuse(Answer5(kGeneralFailure5));
  }
  return true;
}

bool SocksHandshake::TooLong(size_t start, size_t end) const {
  return (end == std::string::npos ? in_.size() : end) - start > kLongestName;
}

void SocksHandshake::Connect(std::string host, uint16_t port, size_t used) {
  target_ = {std::move(host), port};
  early_ = in_.substr(used);
  in_.clear();
  stage_ = Stage::kConnect;
}

void SocksHandshake::Refuse(std::string answer) {
  out_ += answer;
  in_.clear();
  stage_ = Stage::kRefused;
}

std::string SocksHandshake::Answer5(uint8_t code) const {
  // The bound address is the client's business only for BIND, which is never served.
  std::string answer{5, static_cast<char>(code), 0, static_cast<char>(kIpv4Address)};
  answer.append(6, '\0');
  return answer;
}

std::string SocksHandshake::Granted() const {
  if (version_ == 5) return Answer5(kSucceeded5);
  std::string answer{0, static_cast<char>(kGranted4)};
  answer.append(6, '\0');
  return answer;
}

std::string SocksHandshake::Failed() const {
  if (version_ == 5) return Answer5(kGeneralFailure5);
  std::string answer{0, static_cast<char>(kRejected4)};
  answer.append(6, '\0');
  return answer;
}

}  // namespace vesk::tunnel
