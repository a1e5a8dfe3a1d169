#include "ui/messages.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <new>
#include <string>
#include <string_view>

#include "tui/msg.hpp"

namespace vesk::ui {
namespace {

// Whether `secret` is still in the storage where a message lived; short secrets sit inside the
// message itself, so its storage shows what its destructor left behind.
template <typename T>
bool LeftInStorage(std::string_view secret, auto make) {
  alignas(T) static std::byte storage[sizeof(T)];
  T* msg = new (storage) T(make());
  std::destroy_at(msg);
  // Read through volatile, so that the compiler cannot drop the stores of the destructor or the
  // bytes of the dead object.
  std::string bytes(sizeof storage, '\0');
  const volatile std::byte* p = storage;
  for (size_t i = 0; i < sizeof storage; ++i) bytes[i] = static_cast<char>(p[i]);
  return bytes.find(secret) != std::string::npos;
}

TEST(MessagesTest, SecretMessagesWipeThemselves) {
  EXPECT_FALSE(LeftInStorage<saveConnMsg>("pw-1", [] { return saveConnMsg{{}, "pw-1", ""}; }));
  EXPECT_FALSE(LeftInStorage<saveConnMsg>("kp-2", [] { return saveConnMsg{{}, "", "kp-2"}; }));
  EXPECT_FALSE(LeftInStorage<unlockSubmitMsg>("mp-3", [] { return unlockSubmitMsg{"mp-3"}; }));
  // Typed characters, as the loop and the screens pass them on.
  const std::u32string typed = U"pw";
  const std::string_view typed_bytes(reinterpret_cast<const char*>(typed.data()),
                                     typed.size() * sizeof(char32_t));
  EXPECT_FALSE(
      LeftInStorage<tui::Msg>(typed_bytes, [&] { return tui::Msg(tui::Key::Runes(typed)); }));
  // The check itself sees a secret that stays.
  EXPECT_TRUE(LeftInStorage<quickConnectMsg>("spec", [] { return quickConnectMsg{"spec"}; }));
}

}  // namespace
}  // namespace vesk::ui
