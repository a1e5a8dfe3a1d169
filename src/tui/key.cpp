#include "tui/msg.hpp"
#include "tui/text.hpp"

namespace vesk::tui {
namespace {

const char* BaseName(KeyType type) {
  switch (type) {
    case KeyType::Runes:
    case KeyType::Ctrl:
      return "";
    case KeyType::Enter:
      return "enter";
    case KeyType::Tab:
      return "tab";
    case KeyType::ShiftTab:
      return "shift+tab";
    case KeyType::Backspace:
      return "backspace";
    case KeyType::Delete:
      return "delete";
    case KeyType::Insert:
      return "insert";
    case KeyType::Esc:
      return "esc";
    case KeyType::Up:
      return "up";
    case KeyType::Down:
      return "down";
    case KeyType::Left:
      return "left";
    case KeyType::Right:
      return "right";
    case KeyType::Home:
      return "home";
    case KeyType::End:
      return "end";
    case KeyType::PgUp:
      return "pgup";
    case KeyType::PgDown:
      return "pgdown";
    case KeyType::F1:
      return "f1";
    case KeyType::F2:
      return "f2";
    case KeyType::F3:
      return "f3";
    case KeyType::F4:
      return "f4";
    case KeyType::F5:
      return "f5";
    case KeyType::F6:
      return "f6";
    case KeyType::F7:
      return "f7";
    case KeyType::F8:
      return "f8";
    case KeyType::F9:
      return "f9";
    case KeyType::F10:
      return "f10";
    case KeyType::F11:
      return "f11";
    case KeyType::F12:
      return "f12";
  }
  return "";
}

}  // namespace

std::string Key::Text() const { return EncodeUtf8(runes); }

std::string Key::Name() const {
  std::string name = alt ? "alt+" : "";
  if (type == KeyType::Runes) {
    // Brackets keep a pasted "q" from reading as the key q.
    name += paste ? "[" + Text() + "]" : Text();
    return name;
  }
  if (ctrl || type == KeyType::Ctrl) name += "ctrl+";
  if (shift) name += "shift+";
  name += type == KeyType::Ctrl ? Text() : BaseName(type);
  return name;
}

}  // namespace vesk::tui
