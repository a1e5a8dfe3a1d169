#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tui/msg.hpp"

namespace vesk::tui {

// Turns terminal input bytes into Key and Mouse messages, in time linear in the bytes whatever
// they hold. Bytes that may still grow into a longer sequence (a lone ESC, a split escape
// sequence or UTF-8 character) wait for the next Feed; the loop calls Flush when no more bytes
// arrive within FlushAfter, which is how a lone Esc is told from the start of a sequence.
//
// A bracketed paste is one Key, or several for a paste longer than kPastePiece bytes. It waits
// for its end marker across reads and short pauses; a paste whose end never comes is closed by
// Flush after kPasteIdle without input, so the keys typed after it work again.
//
// Typed bytes may be a password: buffers the decoder is done with are overwritten.
class InputDecoder {
 public:
  static constexpr std::chrono::milliseconds kEscTimeout{50};
  static constexpr std::chrono::milliseconds kPasteIdle{500};
  static constexpr size_t kPastePiece = 64 * 1024;

  std::vector<Msg> Feed(std::string_view bytes);
  std::vector<Msg> Flush();
  // How long to wait for more bytes before calling Flush; nothing when no bytes wait.
  std::optional<std::chrono::milliseconds> FlushAfter() const;
  // How many bytes the next read may take without reading past a key the screen has not seen
  // yet: any key may hand the terminal to a child, which must find the keys typed after it.
  // One outside a paste; inside one, as many as cannot reach past its end marker.
  size_t ReadLimit() const;

 private:
  void Decode(bool final, std::vector<Msg>& out);
  // Adds the start of `in` to the open paste; returns how many bytes it took.
  size_t TakePaste(std::string_view in, std::vector<Msg>& out);
  void AddToPaste(std::string_view text, std::vector<Msg>& out);
  void EndPaste(std::vector<Msg>& out);

  std::string buf_;    // bytes not decoded yet: at most the start of one sequence or character
  std::string paste_;  // the open paste's text so far
  bool in_paste_ = false;
};

}  // namespace vesk::tui
