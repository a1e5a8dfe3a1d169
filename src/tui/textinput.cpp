/*
 * Edits one line of text held as code points and draws the part that fits the field. Update turns
 * keys into cursor moves, Insert or Erase, then calls Fit, which moves offset_ to keep the cursor
 * in view; View draws from there and changes nothing. Between calls pos_ is at most runes_.size()
 * and offset_ at most pos_, and code that changes the text, the cursor or the width must keep it
 * so.
 */
#include "tui/textinput.hpp"

#include <algorithm>
#include <limits>

#include "base/scrub.hpp"
#include "tui/style.hpp"
#include "tui/text.hpp"

namespace vesk::tui {
namespace {

constexpr std::string_view kPrompt = "> ";

// The three styles are built on first use and then shared, so drawing does not construct them
// again.
const Style& PlainStyle() {
  static const Style style;
  return style;
}
const Style& PlaceholderStyle() {
  static const Style style = Style().Foreground(240);
  return style;
}
const Style& CursorStyle() {
  static const Style style = Style().Reverse();
  return style;
}

bool IsSpace(char32_t r) {
  return r == U' ' || r == U'\u3000';
}

// Takes in 0x80 to 0x9f as well as the ASCII controls: kept in the text, they would reach the
// terminal through View and could act on it.
bool IsControl(char32_t r) {
  return r < 0x20 || (r >= 0x7f && r < 0xa0);
}

std::u32string Sanitize(std::u32string_view in, bool paste) {
  // Without this, a pasted "abc\n" would end in a space, since the loop below turns line breaks
  // into spaces. SetValue passes false and gets that space.
  if (paste) {
    while (!in.empty() && (in.back() == U'\n' || in.back() == U'\r')) in.remove_suffix(1);
  }
  std::u32string out;
  for (size_t i = 0; i < in.size(); ++i) {
    const char32_t r = in[i];
    if (r == U'\r' && i + 1 < in.size() && in[i + 1] == U'\n') continue;  // CRLF is one break
    if (r == U'\t' || r == U'\n' || r == U'\r') {
      out.push_back(U' ');
    } else if (!IsControl(r)) {
      out.push_back(r);
    }
  }
  return out;
}

}  // namespace

TextInput::TextInput() {
  runes_.reserve(64);
}

TextInput::~TextInput() {
  Wipe();
}

void TextInput::SetWidth(int cells) {
  width_ = std::max(0, cells);
  Fit();
}

void TextInput::SetEchoMode(EchoMode mode, char32_t mask) {
  echo_ = mode;
  mask_ = mask;
  Fit();
}

std::string TextInput::Value() const {
  return EncodeUtf8(runes_);
}

void TextInput::SetValue(std::string_view text) {
  // Done before the assignment, which may free the old buffer with the text still in it.
  Scrub(runes_);
  runes_ = Sanitize(DecodeUtf8(text), false);
  pos_ = runes_.size();
  offset_ = 0;
  Fit();
}

void TextInput::Reset() {
  runes_.clear();
  pos_ = 0;
  offset_ = 0;
}

void TextInput::Wipe() {
  Scrub(runes_);
  pos_ = 0;
  offset_ = 0;
}

void TextInput::SetPosition(size_t pos) {
  pos_ = std::min(pos, runes_.size());
  Fit();
}

void TextInput::Insert(std::u32string_view runes) {
  // Room is made first, so that the insert need not move the text to a new buffer and leave the
  // old one behind.
  ReserveScrubbed(runes_, runes_.size() + runes.size());
  runes_.insert(pos_, runes);
  pos_ += runes.size();
}

void TextInput::Erase(size_t from, size_t to) {
  // Needs from <= to <= runes_.size(): the difference is unsigned and would wrap around.
  runes_.erase(from, to - from);
  // Erasing moves the tail left and leaves old characters beyond the new end, which are
  // overwritten here.
  ScrubFrom(runes_, runes_.size());
  pos_ = from;
}

size_t TextInput::WordLeft() const {
  if (echo_ == EchoMode::kPassword) return 0;  // word edges would give away the spaces
  // Spaces go first, then the word: from the end of "ab cd  " (7), i passes the spaces to 5 and
  // stops at 3, the start of "cd".
  size_t i = pos_;
  while (i > 0 && IsSpace(runes_[i - 1])) --i;
  while (i > 0 && !IsSpace(runes_[i - 1])) --i;
  return i;
}

size_t TextInput::WordRight() const {
  // Word commands thus act on the whole side of the cursor in password mode: alt+d erases
  // everything after it, ctrl+w everything before.
  if (echo_ == EchoMode::kPassword) return runes_.size();
  size_t i = pos_;
  while (i < runes_.size() && IsSpace(runes_[i])) ++i;
  while (i < runes_.size() && !IsSpace(runes_[i])) ++i;
  return i;
}

Cmd TextInput::Update(const Msg& msg) {
  const auto* key = As<Key>(msg);
  if (!focused_ || key == nullptr) return Cmd();
  if (key->type == KeyType::kRunes) {
    // Alt with a letter arrives as runes, not as a named key. The paste test keeps pasted text
    // from acting as a command.
    if (key->alt && !key->paste && key->runes == U"b") {
      pos_ = WordLeft();
    } else if (key->alt && !key->paste && key->runes == U"f") {
      pos_ = WordRight();
    } else if (key->alt && !key->paste && key->runes == U"d") {
      Erase(pos_, WordRight());
    } else {
      Insert(Sanitize(key->runes, key->paste));
    }
    Fit();
    return Cmd();
  }
  const std::string name = key->Name();
  if (name == "backspace" || name == "ctrl+h") {
    if (pos_ > 0) Erase(pos_ - 1, pos_);
  } else if (name == "delete" || name == "ctrl+d") {
    if (pos_ < runes_.size()) Erase(pos_, pos_ + 1);
  } else if (name == "ctrl+w" || name == "alt+backspace") {
    Erase(WordLeft(), pos_);
  } else if (name == "alt+delete") {
    Erase(pos_, WordRight());
  } else if (name == "ctrl+u") {
    Erase(0, pos_);
  } else if (name == "ctrl+k") {
    Erase(pos_, runes_.size());
  } else if (name == "left" || name == "ctrl+b") {
    pos_ = pos_ > 0 ? pos_ - 1 : 0;
  } else if (name == "right" || name == "ctrl+f") {
    pos_ = std::min(pos_ + 1, runes_.size());
  } else if (name == "alt+left" || name == "ctrl+left") {
    pos_ = WordLeft();
  } else if (name == "alt+right" || name == "ctrl+right") {
    pos_ = WordRight();
  } else if (name == "home" || name == "ctrl+a") {
    pos_ = 0;
  } else if (name == "end" || name == "ctrl+e") {
    pos_ = runes_.size();
  }
  Fit();
  return Cmd();
}

int TextInput::Cells(size_t i) const {
  return RuneWidth(runes_[i]);
}

void TextInput::Fit() {
  pos_ = std::min(pos_, runes_.size());
  if (width_ <= 0) {
    offset_ = 0;
    return;
  }
  // The cursor needs a cell of its own at the end of the text.
  const auto cursor_cells = [&] { return pos_ < runes_.size() ? std::max(1, Cells(pos_)) : 1; };
  offset_ = std::min(offset_, pos_);
  // Counts the cells from offset_ through the cursor, then drops characters on the left until they
  // fit. With width 5 and the cursor after ten 1-cell characters, used starts at 11 and offset_
  // ends at 6: four characters and the cursor.
  int used = cursor_cells();
  for (size_t i = offset_; i < pos_; ++i) used += Cells(i);
  while (used > width_ && offset_ < pos_) used -= Cells(offset_++);
  // After a deletion, pull text back in from the left rather than leave the field part empty.
  int total = 0;
  // Following that example, a backspace leaves nine characters: total is 3 plus 1 for the cursor,
  // so one more fits and offset_ goes back to 5.
  for (size_t i = offset_; i < runes_.size(); ++i) total += Cells(i);
  if (pos_ == runes_.size()) total += 1;
  while (offset_ > 0 && total + Cells(offset_ - 1) <= width_) total += Cells(--offset_);
}

std::string TextInput::Shown(size_t from, size_t to) const {
  std::string out;
  for (size_t i = from; i < to; ++i) {
    if (echo_ == EchoMode::kPassword) {
      // One mask per cell lets a one-cell mask fill the same space as the text, so the widths Fit
      // worked out still hold.
      for (int c = 0; c < Cells(i); ++c) AppendUtf8(out, mask_);
    } else {
      AppendUtf8(out, runes_[i]);
    }
  }
  return out;
}

std::string TextInput::PlaceholderView() const {
  std::string text = width_ > 0 ? Truncate(placeholder_, width_) : placeholder_;
  if (!focused_) return PlaceholderStyle().Render(text);
  // Split by character, not by byte, so that the cursor covers a whole first character.
  const std::u32string runes = DecodeUtf8(text);
  return CursorStyle().Render(EncodeUtf8(runes.substr(0, 1))) +
         PlaceholderStyle().Render(EncodeUtf8(runes.substr(1)));
}

std::string TextInput::View() const {
  std::string out = PlainStyle().Render(kPrompt);
  if (runes_.empty() && !placeholder_.empty()) return out + PlaceholderView();

  // The characters that fit from offset_, leaving a cell for a cursor at the end.
  const int budget = width_ <= 0 ? std::numeric_limits<int>::max()
                                 : width_ - (focused_ && pos_ == runes_.size() ? 1 : 0);
  size_t end = offset_;
  // With width 5 and the cursor at the end, the budget is 4 while focused and 5 otherwise, when no
  // cursor is drawn.
  for (int used = 0; end < runes_.size() && used + Cells(end) <= budget; ++end) used += Cells(end);
  if (!focused_) return out + PlainStyle().Render(Shown(offset_, end));
  out += PlainStyle().Render(Shown(offset_, pos_));
  if (pos_ < runes_.size()) {
    out += CursorStyle().Render(Shown(pos_, pos_ + 1));
    // The character under the cursor may be the last that fits, and then nothing follows it.
    if (pos_ + 1 < end) out += PlainStyle().Render(Shown(pos_ + 1, end));
  } else {
    out += CursorStyle().Render(" ");
  }
  return out;
}

}  // namespace vesk::tui
