#pragma once

#include <any>
#include <string>
#include <type_traits>
#include <variant>

#include "base/scrub.hpp"
#include "console/size.hpp"

namespace vesk::tui {

// What a key press is; typed characters (the space bar included) are Runes.
enum class KeyType {
  kRunes,
  kCtrl,  // ctrl with a letter or one of @ \ ] ^ _; the character is in `runes`
  kEnter,
  kTab,
  kShiftTab,
  kBackspace,
  kDelete,
  kInsert,
  kEsc,
  kUp,
  kDown,
  kLeft,
  kRight,
  kHome,
  kEnd,
  kPgUp,
  kPgDown,
  kF1,
  kF2,
  kF3,
  kF4,
  kF5,
  kF6,
  kF7,
  kF8,
  kF9,
  kF10,
  kF11,
  kF12,
};

struct Key {
  KeyType type = KeyType::kRunes;
  std::u32string runes;  // the typed or pasted characters; the letter of a Ctrl key
  bool alt = false;
  bool ctrl = false;   // a modifier on a navigation key: "ctrl+up"
  bool shift = false;  // a modifier on a navigation key: "shift+up"
  bool paste = false;  // the runes arrived as one bracketed paste

  // Typed characters may be a password; no copy of a key press leaves them in freed memory.
  ~Key() { Scrub(runes); }

  // The printable name screens compare against: "enter", "ctrl+c", "alt+b", " ", "q".
  std::string Name() const;
  // The runes as UTF-8.
  std::string Text() const;

  static Key Of(KeyType type) {
    Key k;
    k.type = type;
    return k;
  }
  static Key Rune(char32_t r, bool alt = false) {
    Key k;
    k.runes = std::u32string(1, r);
    k.alt = alt;
    return k;
  }
  // Several characters in one key press, as an input method may deliver them.
  static Key Runes(std::u32string runes) {
    Key k;
    k.runes = std::move(runes);
    return k;
  }
  static Key Ctrl(char letter) {
    Key k;
    k.type = KeyType::kCtrl;
    k.runes = std::u32string(1, static_cast<char32_t>(letter));
    return k;
  }
  static Key Paste(std::u32string text) {
    Key k;
    k.runes = std::move(text);
    k.paste = true;
    return k;
  }

  bool operator==(const Key&) const = default;
};

enum class MouseAction { kPress, kRelease, kMotion };

enum class MouseButton {
  kNone,
  kLeft,
  kMiddle,
  kRight,
  kWheelUp,
  kWheelDown,
  kWheelLeft,
  kWheelRight,
  kBackward,
  kForward,
};

// A mouse event in 0-based cells: x is the column, y the line (0 = top line of the screen).
struct Mouse {
  int x = 0;
  int y = 0;
  MouseAction action = MouseAction::kMotion;
  MouseButton button = MouseButton::kNone;
  bool shift = false;
  bool alt = false;
  bool ctrl = false;

  bool operator==(const Mouse&) const = default;
};

// The console's size, once at the start and again whenever it changes.
using WindowSize = console::Size;

// Holds a message type that the application defines (the manager's connectMsg and friends), so
// that the runtime carries it without knowing it.
class AppMsg {
 public:
  template <typename T>
  explicit AppMsg(T value) : value_(std::move(value)) {}

  template <typename T>
  const T* As() const {
    return std::any_cast<T>(&value_);
  }

 private:
  std::any value_;
};

using Msg = std::variant<Key, Mouse, WindowSize, AppMsg>;

template <typename T>
inline constexpr bool kRuntimeMsg = std::is_same_v<T, Key> || std::is_same_v<T, Mouse> ||
                                    std::is_same_v<T, WindowSize> || std::is_same_v<T, AppMsg>;

// Wraps a runtime message as itself and anything else as an AppMsg.
template <typename T>
Msg MakeMsg(T value) {
  if constexpr (kRuntimeMsg<std::decay_t<T>>) {
    return Msg(std::move(value));
  } else {
    return Msg(AppMsg(std::move(value)));
  }
}

// The message as a T, or null: works the same for Key/Mouse/WindowSize and for app messages.
template <typename T>
const T* As(const Msg& msg) {
  if constexpr (kRuntimeMsg<T>) {
    return std::get_if<T>(&msg);
  } else {
    const auto* app = std::get_if<AppMsg>(&msg);
    return app == nullptr ? nullptr : app->As<T>();
  }
}

}  // namespace vesk::tui
