#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/connection.hpp"
#include "tui/cmd.hpp"
#include "tui/msg.hpp"
#include "tui/text.hpp"

namespace vesk::ui::test {

// Escape sequences of the manager's styles and the text input's defaults in the 256-colour
// profile, written out so that a changed style shows up as a failing screen.
inline const std::string kReset = "\x1b[0m";
inline const std::string kTitle = "\x1b[1;38;5;39m";
inline const std::string kDim = "\x1b[38;5;245m";
inline const std::string kError = "\x1b[38;5;196m";
inline const std::string kSelected = "\x1b[1;38;5;230;48;5;39m";
inline const std::string kLabel = "\x1b[38;5;252m";
inline const std::string kFocus = "\x1b[38;5;39m";
inline const std::string kPlaceholder = "\x1b[38;5;240m";
inline const std::string kCursor = "\x1b[7m";

inline std::string Styled(const std::string& open, std::string_view text) {
  return open + std::string(text) + kReset;
}

inline tui::Key KeyPress(tui::KeyType type, bool alt = false) {
  tui::Key k = tui::Key::Of(type);
  k.alt = alt;
  return k;
}

// A screen's text, line by line.
inline std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out(1);
  for (char c : text) {
    if (c == '\n') {
      out.emplace_back();
    } else {
      out.back() += c;
    }
  }
  return out;
}

// Each character of `text` as its own key press.
template <typename Model>
void Type(Model& m, std::string_view text) {
  for (char32_t r : tui::DecodeUtf8(text)) m.Update(tui::Key::Rune(r));
}

// The message of type T that a command yields; nothing when it yields none or another type.
template <typename T>
std::optional<T> Yielded(const tui::Cmd& cmd) {
  const auto msg = cmd.Run();
  if (!msg) return std::nullopt;
  const T* value = tui::As<T>(*msg);
  if (value == nullptr) return std::nullopt;
  return *value;
}

// A saved connection with every field set, both secret references and a last-connected time.
inline model::Connection SampleConnection() {
  model::Connection c;
  c.ID = "0123456789abcdef01234567";
  c.Name = "web-01";
  c.Group = "生产环境";
  c.Host = "10.0.0.11";
  c.Port = 2222;
  c.Username = "deploy";
  c.Auth = {"key+password", "~/.ssh/id_ed25519", c.ID, c.ID + "#keypass"};
  c.Note = "主站";
  c.LastConnectedAt =
      model::Timestamp{std::chrono::sys_days{std::chrono::March / 1 / 2026}, std::chrono::hours(8)};
  return c;
}

}  // namespace vesk::ui::test
