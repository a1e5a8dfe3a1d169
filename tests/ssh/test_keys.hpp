#pragma once

#include <libssh/libssh.h>

#include <stdexcept>
#include <string>

#include "base/base64.hpp"
#include "ssh/hostkey.hpp"

namespace vesk::test {

// A fresh public key of `type` ("ed25519", "ecdsa", "rsa") as type name and wire encoding.
inline ssh::PublicKey NewPublicKey(const std::string& type) {
  ssh_key key = nullptr;
  int rc = type == "ed25519" ? ssh_pki_generate(SSH_KEYTYPE_ED25519, 0, &key)
           : type == "ecdsa" ? ssh_pki_generate(SSH_KEYTYPE_ECDSA_P256, 256, &key)
                             : ssh_pki_generate(SSH_KEYTYPE_RSA, 2048, &key);
  char* b64 = nullptr;
  if (rc != SSH_OK || ssh_pki_export_pubkey_base64(key, &b64) != SSH_OK)
    throw std::runtime_error("cannot make a test key");
  ssh::PublicKey out{ssh_key_type_to_char(ssh_key_type(key)), Base64Decode(b64).value()};
  ssh_string_free_char(b64);
  ssh_key_free(key);
  return out;
}

// "TYPE BASE64", the key part of a known_hosts line.
inline std::string KeyText(const ssh::PublicKey& key) {
  return key.type + " " + Base64Encode(key.blob);
}

}  // namespace vesk::test
