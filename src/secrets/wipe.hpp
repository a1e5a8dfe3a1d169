#pragma once

#include <openssl/crypto.h>

#include <string>

namespace vesk::secrets {

// Overwrites the whole buffer of a string that held a secret and empties it. The string is first
// grown to its capacity (which never reallocates) so that bytes past a shorter, later value are
// covered too.
inline void Wipe(std::string& s) {
  s.resize(s.capacity());
  OPENSSL_cleanse(s.data(), s.size());
  s.clear();
}

// Wipes the string when the scope ends, on every way out.
class WipeOnExit {
 public:
  explicit WipeOnExit(std::string& s) : s_(s) {}
  WipeOnExit(const WipeOnExit&) = delete;
  WipeOnExit& operator=(const WipeOnExit&) = delete;
  ~WipeOnExit() { Wipe(s_); }

 private:
  std::string& s_;
};

}  // namespace vesk::secrets
