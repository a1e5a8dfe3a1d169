#pragma once

#include <string>
#include <string_view>

#include "tui/cmd.hpp"
#include "tui/msg.hpp"

namespace vesk::tui {

enum class EchoMode { kNormal, kPassword };

// A single-line text input: a prompt, the text or a placeholder while it is empty, and a
// cursor shown in reverse video while focused. With a width, the text scrolls sideways so that
// the cursor stays within that many cells. Keys reach it only while it has the focus.
//
// Editing keys: left/ctrl+b, right/ctrl+f, alt+left/ctrl+left/alt+b and alt+right/ctrl+right/
// alt+f by words, home/ctrl+a, end/ctrl+e, backspace/ctrl+h, delete/ctrl+d, ctrl+w and
// alt+backspace (word before), alt+d (word after), ctrl+u (to the start), ctrl+k (to the end),
// typed characters and pastes (tabs and line breaks become spaces, a trailing line break and
// other control characters are dropped).
class TextInput {
 public:
  TextInput();
  TextInput(const TextInput& other) = default;
  TextInput& operator=(const TextInput& other) = default;
  ~TextInput();  // wipes the text: it may be a password

  void SetPlaceholder(std::string placeholder) { placeholder_ = std::move(placeholder); }
  // Cells for the text and the cursor; 0 for no limit.
  void SetWidth(int cells);
  // Password echo shows `mask` once per cell of each character.
  void SetEchoMode(EchoMode mode, char32_t mask = U'\u2022');

  void Focus() { focused_ = true; }
  void Blur() { focused_ = false; }
  bool Focused() const { return focused_; }

  std::string Value() const;
  void SetValue(std::string_view text);  // the cursor goes to the end
  void Reset();                          // empty text, cursor at the start
  // Overwrites the text's memory before emptying it.
  void Wipe();
  size_t Position() const { return pos_; }  // in characters
  void SetPosition(size_t pos);

  Cmd Update(const Msg& msg);
  std::string View() const;

 private:
  void Insert(std::u32string_view runes);
  void Erase(size_t from, size_t to);
  size_t WordLeft() const;
  size_t WordRight() const;
  int Cells(size_t i) const;  // cells of character i as shown
  void Fit();
  std::string Shown(size_t from, size_t to) const;
  std::string PlaceholderView() const;

  std::string placeholder_;
  int width_ = 0;
  EchoMode echo_ = EchoMode::kNormal;
  char32_t mask_ = U'\u2022';
  bool focused_ = false;
  std::u32string runes_;
  size_t pos_ = 0;
  size_t offset_ = 0;  // first character shown
};

}  // namespace vesk::tui
