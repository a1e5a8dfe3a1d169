#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "tui/msg.hpp"

namespace vesk::tui {

// Turns terminal input bytes into Key and Mouse messages. Bytes that may still grow into a
// longer sequence (a lone ESC, a split escape sequence or UTF-8 character, an unfinished
// bracketed paste) wait for the next Feed; the loop calls Flush when no more bytes arrive within
// a short time, which is how a lone Esc is told from the start of a sequence. An unfinished paste
// waits for its end whatever the time.
class InputDecoder {
 public:
  std::vector<Msg> Feed(std::string_view bytes);
  std::vector<Msg> Flush();
  bool Pending() const { return !buf_.empty(); }

 private:
  std::vector<Msg> Drain(bool final);

  std::string buf_;
};

// Decodes complete events from the start of `bytes` into `out` and returns how many bytes they
// took. With `final`, an incomplete tail is taken as typed instead of waiting.
size_t DecodeInput(std::string_view bytes, bool final, std::vector<Msg>& out);

}  // namespace vesk::tui
