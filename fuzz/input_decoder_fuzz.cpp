// Terminal input is whatever the user, a paste or a hostile program writes to the terminal:
// decoding must never crash, must stay linear, and must not depend on how reads split the bytes.
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "tui/input.hpp"

namespace {

using vesk::tui::InputDecoder;
using vesk::tui::Key;
using vesk::tui::Mouse;
using vesk::tui::Msg;

void Check(bool ok) {
  if (!ok) std::abort();
}

std::vector<Msg> DecodeInReads(std::string_view bytes, size_t read) {
  InputDecoder d;
  std::vector<Msg> out;
  for (size_t at = 0; at < bytes.size(); at += read) {
    for (auto& m : d.Feed(bytes.substr(at, read))) out.push_back(std::move(m));
  }
  for (auto& m : d.Flush()) out.push_back(std::move(m));
  Check(!d.FlushAfter());  // a flush leaves nothing waiting
  return out;
}

bool Same(const Msg& a, const Msg& b) {
  if (const auto* k = std::get_if<Key>(&a)) {
    const auto* other = std::get_if<Key>(&b);
    return other != nullptr && *k == *other;
  }
  const auto* m = std::get_if<Mouse>(&a);
  const auto* other = std::get_if<Mouse>(&b);
  return m != nullptr && other != nullptr && *m == *other;  // the decoder makes nothing else
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // The first byte chooses the read size the second decoding uses.
  const size_t read = 1 + data[0] % 16;
  const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);

  const auto whole = DecodeInReads(bytes, bytes.size() + 1);
  const auto pieces = DecodeInReads(bytes, read);
  Check(whole.size() <= bytes.size() + 1);
  Check(whole.size() == pieces.size());
  for (size_t i = 0; i < whole.size(); ++i) Check(Same(whole[i], pieces[i]));
  return 0;
}
