#pragma once

#include <span>
#include <string_view>

namespace vesk::ui {

// One line of a screen's key help: the keys and what they do.
struct HelpKey {
  std::string_view keys;
  std::string_view action;
};

// Every key of each screen, those beyond its key-help bar included. The README and the manual
// page list the same.
struct ScreenKeys {
  std::string_view screen;
  std::span<const HelpKey> keys;
};
ScreenKeys ListKeys();
ScreenKeys FilterKeys();
ScreenKeys FormKeys();
ScreenKeys AdvancedKeys();
ScreenKeys ConfirmKeys();
ScreenKeys QuickKeys();
ScreenKeys UnlockKeys();
ScreenKeys ImportKeys();
// All of the above, in that order.
std::span<const ScreenKeys> AllScreenKeys();

}  // namespace vesk::ui
