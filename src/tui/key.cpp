#include <iterator>

#include "tui/msg.hpp"
#include "tui/text.hpp"

namespace vesk::tui {
namespace {

// Names in the order of KeyType; Runes and Ctrl are named by their characters.
constexpr const char* kNames[] = {
    "",     "",     "enter", "tab",  "shift+tab", "backspace", "delete", "insert", "esc", "up",
    "down", "left", "right", "home", "end",       "pgup",      "pgdown", "f1",     "f2",  "f3",
    "f4",   "f5",   "f6",    "f7",   "f8",        "f9",        "f10",    "f11",    "f12",
};
static_assert(std::size(kNames) == static_cast<size_t>(KeyType::kF12) + 1);

}  // namespace

std::string Key::Text() const {
  return EncodeUtf8(runes);
}

std::string Key::Name() const {
  std::string name = alt ? "alt+" : "";
  if (type == KeyType::kRunes) {
    // Brackets keep a pasted "q" from reading as the key q.
    name += paste ? "[" + Text() + "]" : Text();
    return name;
  }
  if (ctrl || type == KeyType::kCtrl) name += "ctrl+";
  if (shift) name += "shift+";
  name += type == KeyType::kCtrl ? Text() : kNames[static_cast<size_t>(type)];
  return name;
}

}  // namespace vesk::tui
