// secrets.enc may be damaged or edited by hand: reading the file and the table sealed inside it
// must never crash, and whatever reads must write back to a text that reads the same. The table
// is authenticated, so no input reaches its parser through the file: the input is also tried
// directly as a table's plaintext.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "base/base64.hpp"
#include "secrets/file_format.hpp"
#include "secrets/sealing.hpp"

namespace {

using namespace vesk::secrets;

void Check(bool ok) {
  if (!ok) std::abort();
}

bool SameFile(const fileOnDisk& a, const fileOnDisk& b) {
  return a.Salt == b.Salt && a.Verifier == b.Verifier && a.Data == b.Data;
}

// What the back end does with the file: parse it, decode the salt, try to open both members.
void CheckFile(const std::string& text, const Key& key) {
  const auto file = ParseFileOnDisk(text);
  if (!file) return;
  (void)vesk::Base64Decode(file->Salt);
  (void)open(key, file->Verifier);
  (void)open(key, file->Data);
  const std::string written = WriteFileOnDisk(*file);
  const auto again = ParseFileOnDisk(written);
  Check(again.has_value() && SameFile(*again, *file));
  Check(WriteFileOnDisk(*again) == written);
}

// What Unlock does with an opened table, and what every write does with it.
void CheckTable(const std::string& text, const Key& key) {
  auto table = ParseTable(text);
  if (!table) return;
  const std::string encoded = EncodeTable(*table);
  auto again = ParseTable(encoded);
  Check(again.has_value() && *again == *table);
  Check(EncodeTable(*again) == encoded);
  const auto sealed = seal(key, encoded);
  Check(sealed.has_value());
  const auto opened = open(key, *sealed);
  Check(opened.has_value() && *opened == encoded);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The all-zero key: deriving one per input would cost 64 MiB of Argon2id each time.
  static const Key key;
  const std::string text(reinterpret_cast<const char*>(data), size);
  CheckFile(text, key);
  CheckTable(text, key);
  return 0;
}
