#include "agent/protocol.hpp"

namespace vesk::agent {
namespace {

// Reads the wire types one after another; any read past the end fails and stays failed.
class Reader {
 public:
  explicit Reader(std::string_view data) : data_(data) {}

  std::optional<uint32_t> U32() {
    if (data_.size() < 4) return Stop<uint32_t>();
    const uint32_t value = FrameLength(data_);
    data_.remove_prefix(4);
    return value;
  }
  std::optional<std::string> String() {
    auto length = U32();
    if (!length || data_.size() < *length) return Stop<std::string>();
    std::string value(data_.substr(0, *length));
    data_.remove_prefix(*length);
    return value;
  }
  std::optional<uint8_t> Byte() {
    if (data_.empty()) return Stop<uint8_t>();
    const auto value = static_cast<uint8_t>(data_.front());
    data_.remove_prefix(1);
    return value;
  }
  bool AtEnd() const { return data_.empty(); }

 private:
  template <typename T>
  std::optional<T> Stop() {
    data_ = {};
    return std::nullopt;
  }
  std::string_view data_;
};

void PutU32(std::string& out, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((value >> shift) & 0xff);
}

void PutString(std::string& out, std::string_view value) {
  PutU32(out, static_cast<uint32_t>(value.size()));
  out += value;
}

}  // namespace

std::optional<uint8_t> MessageType(std::string_view message) {
  if (message.empty()) return std::nullopt;
  return static_cast<uint8_t>(message.front());
}

std::string Frame(std::string_view message) {
  std::string out;
  PutString(out, message);
  return out;
}

uint32_t FrameLength(std::string_view header) {
  uint32_t value = 0;
  for (size_t i = 0; i < 4 && i < header.size(); ++i)
    value = (value << 8) | static_cast<unsigned char>(header[i]);
  return value;
}

std::optional<std::vector<Identity>> ParseIdentities(std::string_view message) {
  Reader in(message);
  if (in.Byte() != kIdentitiesAnswer) return std::nullopt;
  auto count = in.U32();
  if (!count) return std::nullopt;
  std::vector<Identity> keys;
  // Each key takes at least eight bytes, so a count beyond that cannot be honest.
  if (*count > message.size() / 8) return std::nullopt;
  for (uint32_t i = 0; i < *count; ++i) {
    auto blob = in.String();
    auto comment = in.String();
    if (!blob || !comment) return std::nullopt;
    keys.push_back({std::move(*blob), std::move(*comment)});
  }
  if (!in.AtEnd()) return std::nullopt;
  return keys;
}

std::string IdentitiesAnswer(const std::vector<Identity>& identities) {
  std::string out(1, static_cast<char>(kIdentitiesAnswer));
  PutU32(out, static_cast<uint32_t>(identities.size()));
  for (const auto& key : identities) {
    PutString(out, key.blob);
    PutString(out, key.comment);
  }
  return out;
}

std::optional<SignRequest> ParseSignRequest(std::string_view message) {
  Reader in(message);
  if (in.Byte() != kSignRequest) return std::nullopt;
  auto blob = in.String();
  auto data = in.String();
  auto flags = in.U32();
  if (!blob || !data || !flags || !in.AtEnd()) return std::nullopt;
  return SignRequest{std::move(*blob), std::move(*data), *flags};
}

std::optional<std::string> ParseSignature(std::string_view message) {
  Reader in(message);
  if (in.Byte() != kSignResponse) return std::nullopt;
  auto signature = in.String();
  if (!signature || !in.AtEnd()) return std::nullopt;
  return signature;
}

std::string KeyTypeName(std::string_view blob) {
  Reader in(blob);
  auto name = in.String();
  if (!name || name->empty()) return {};
  for (const char c : *name) {
    if (c <= ' ' || c > '~') return {};
  }
  return *name;
}

std::string RequestIdentities() {
  return std::string(1, static_cast<char>(kRequestIdentities));
}

std::string FailureAnswer() {
  return std::string(1, static_cast<char>(kFailure));
}

}  // namespace vesk::agent
