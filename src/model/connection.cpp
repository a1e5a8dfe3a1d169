/*
 * Derives display texts from a connection's fields and supplies the defaults a new connection
 * starts with. The ID comes from the platform's random source, the user name from its login
 * lookup.
 */
#include "model/connection.hpp"

#include <array>

#include "platform/random.hpp"
#include "platform/user.hpp"

namespace vesk::model {

std::string Connection::Address() const {
  return Format("%s@%s:%d", Username, Host, Port);
}

std::string Connection::AuthLabel() const {
  if (Auth.Type == kAuthPassword) return "密码";
  if (Auth.Type == kAuthKey) return "私钥";
  if (Auth.Type == kAuthKeyPassword) return "私钥+密码";
  return Auth.Type;
}

bool Connection::UsesKey() const {
  return Auth.Type == kAuthKey || Auth.Type == kAuthKeyPassword;
}

std::string NewID() {
  std::array<unsigned char, 12> bytes{};
  platform::FillRandom(bytes);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string id;
  id.reserve(bytes.size() * 2);
  for (const unsigned char b : bytes) {
    // High half first: byte 0x3F becomes "3f".
    id += kHex[b >> 4];
    id += kHex[b & 0xF];
  }
  return id;
}

std::string defaultUsername() {
  auto name = platform::LoginName();
  if (!name) return "root";
  // Windows reports DOMAIN\user; only the bare user name is meaningful to a server.
  std::string bare = *name;
  // "CORP\ann" becomes "ann"; a name ending in the separator becomes empty, which the next line
  // turns into "root".
  if (const size_t cut = bare.find_last_of("\\/"); cut != std::string::npos) bare.erase(0, cut + 1);
  return bare.empty() ? "root" : bare;
}

}  // namespace vesk::model
