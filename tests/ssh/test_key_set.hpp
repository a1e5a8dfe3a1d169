#pragma once

#include <map>
#include <memory>
#include <string>

#include "support/ssh/keys.hpp"
#include "support/temp_home.hpp"

namespace vesk::test {

inline constexpr const char* kKeyPassphrase = "correct horse";

// Client keys of every supported kind, made once by ssh-keygen: for each type ("ed25519",
// "ecdsa", "rsa") and format ("openssh", "pem"), a plain and an encrypted one
// (passphrase kKeyPassphrase). Named "TYPE-FORMAT-plain" / "TYPE-FORMAT-encrypted".
class KeySet {
 public:
  static const KeySet& Get() {
    static const KeySet* set = new KeySet();
    return *set;
  }
  const KeyFiles& operator[](const std::string& name) const { return keys_.at(name); }
  const std::map<std::string, KeyFiles>& All() const { return keys_; }

 private:
  KeySet() {
    for (const char* type : {"ed25519", "ecdsa", "rsa"}) {
      for (const bool pem : {false, true}) {
        for (const bool encrypted : {false, true}) {
          const std::string name = std::string(type) + (pem ? "-pem" : "-openssh") +
                                   (encrypted ? "-encrypted" : "-plain");
          keys_[name] = MakeKey(dir_.Path(), name, type, encrypted ? kKeyPassphrase : "", pem);
        }
      }
    }
  }
  TempDir dir_;
  std::map<std::string, KeyFiles> keys_;
};

}  // namespace vesk::test
