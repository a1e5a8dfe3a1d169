#pragma once

#include <map>
#include <optional>
#include <string>

#include "base/error.hpp"

// The texts inside "secrets.enc": the file's JSON object and the table of secrets.
namespace vesk::secrets {

// The file's three members, as Base64 texts not yet decoded; a missing or null member is empty.
struct fileOnDisk {
  std::string Salt;
  std::string Verifier;
  std::string Data;
};

// Nothing when the text is not JSON, not an object, or has a member of the wrong type.
std::optional<fileOnDisk> ParseFileOnDisk(const std::string& text);
// Two-space indentation, members in the order salt, verifier, data.
std::string WriteFileOnDisk(const fileOnDisk& file);

// reference → secret; std::map keeps the references in byte order.
using SecretTable = std::map<std::string, std::string>;

// Compact JSON of the table, members sorted by reference, with the settings file's escapes. The
// text is a secret: the caller wipes it.
std::string EncodeTable(const SecretTable& table);
// A JSON object of strings (or null: empty); every intermediate copy of a secret is wiped.
std::optional<SecretTable> ParseTable(const std::string& text);

// Wipes every secret of the table and empties it.
void WipeTable(SecretTable& table);

}  // namespace vesk::secrets
