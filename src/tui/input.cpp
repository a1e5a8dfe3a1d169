#include "tui/input.hpp"

#include <algorithm>
#include <charconv>
#include <optional>
#include <utility>

#include "base/utf8.hpp"
#include "base/scrub.hpp"
#include "tui/text.hpp"

namespace vesk::tui {
namespace {

constexpr char kEsc = '\x1b';
constexpr std::string_view kPasteStart = "\x1b[200~";
constexpr std::string_view kPasteEnd = "\x1b[201~";
// Longer than any sequence a terminal sends as input.
constexpr size_t kMaxSequence = 64;

enum class Step { kEvent, kSkip, kIncomplete, kPasteStart };

struct Parsed {
  Step step = Step::kSkip;
  size_t len = 0;
  std::optional<Msg> msg;
};

Parsed Event(size_t len, Msg msg) {
  return Parsed{Step::kEvent, len, std::move(msg)};
}
Parsed Skip(size_t len) {
  return Parsed{Step::kSkip, len, std::nullopt};
}
Parsed Incomplete() {
  return Parsed{Step::kIncomplete, 0, std::nullopt};
}

Key WithModifiers(KeyType type, int param) {
  Key k = Key::Of(type);
  if (param > 1) {
    const int m = param - 1;
    k.shift = (m & 1) != 0;
    k.alt = (m & 2) != 0;
    k.ctrl = (m & 4) != 0;
  }
  return k;
}

std::vector<int> Numbers(std::string_view params) {
  std::vector<int> out;
  while (true) {
    const size_t semi = params.find(';');
    const std::string_view part = params.substr(0, semi);
    int n = 0;
    const auto [ptr, ec] = std::from_chars(part.data(), part.data() + part.size(), n);
    out.push_back(ec == std::errc() && ptr == part.data() + part.size() ? n : -1);
    if (semi == std::string_view::npos) break;
    params.remove_prefix(semi + 1);
  }
  return out;
}

// The number of "CSI n ~" keys.
std::optional<KeyType> TildeKey(int code) {
  static constexpr std::pair<int, KeyType> kKeys[] = {
      {1, KeyType::kHome}, {2, KeyType::kInsert}, {3, KeyType::kDelete}, {4, KeyType::kEnd},
      {5, KeyType::kPgUp}, {6, KeyType::kPgDown}, {7, KeyType::kHome},   {8, KeyType::kEnd},
      {11, KeyType::kF1},  {12, KeyType::kF2},    {13, KeyType::kF3},    {14, KeyType::kF4},
      {15, KeyType::kF5},  {17, KeyType::kF6},    {18, KeyType::kF7},    {19, KeyType::kF8},
      {20, KeyType::kF9},  {21, KeyType::kF10},   {23, KeyType::kF11},   {24, KeyType::kF12},
  };
  for (const auto& [n, type] : kKeys) {
    if (n == code) return type;
  }
  return std::nullopt;
}

// The final letter of CSI and SS3 cursor and function keys.
std::optional<KeyType> LetterKey(char c) {
  static constexpr std::pair<char, KeyType> kKeys[] = {
      {'A', KeyType::kUp},   {'B', KeyType::kDown}, {'C', KeyType::kRight}, {'D', KeyType::kLeft},
      {'H', KeyType::kHome}, {'F', KeyType::kEnd},  {'P', KeyType::kF1},    {'Q', KeyType::kF2},
      {'R', KeyType::kF3},   {'S', KeyType::kF4},
  };
  for (const auto& [letter, type] : kKeys) {
    if (letter == c) return type;
  }
  return std::nullopt;
}

std::optional<Mouse> SgrMouse(std::string_view params, char final) {
  const auto n = Numbers(params);
  if (n.size() != 3 || n[0] < 0 || n[1] < 1 || n[2] < 1) return std::nullopt;
  const int b = n[0];
  const int low = b & 3;
  Mouse m;
  m.x = n[1] - 1;
  m.y = n[2] - 1;
  m.shift = (b & 4) != 0;
  m.alt = (b & 8) != 0;
  m.ctrl = (b & 16) != 0;
  if ((b & 64) != 0) {
    m.button = static_cast<MouseButton>(static_cast<int>(MouseButton::kWheelUp) + low);
  } else if ((b & 128) != 0) {
    m.button = low == 0 ? MouseButton::kBackward : MouseButton::kForward;
  } else {
    m.button = low == 3 ? MouseButton::kNone : static_cast<MouseButton>(1 + low);
  }
  if ((b & 32) != 0) {
    m.action = MouseAction::kMotion;
  } else {
    m.action = final == 'm' ? MouseAction::kRelease : MouseAction::kPress;
  }
  return m;
}

Parsed ParseCsi(std::string_view in, bool final) {
  if (in.starts_with(kPasteStart))
    return Parsed{Step::kPasteStart, kPasteStart.size(), std::nullopt};
  // Parameter and intermediate bytes run up to a final byte; anything else, or a run longer
  // than any real sequence, means this was no sequence and the bytes are taken as typed.
  size_t end = 2;
  while (end < in.size() && end < kMaxSequence) {
    const auto c = static_cast<unsigned char>(in[end]);
    if (c < 0x20 || c > 0x3f) break;
    ++end;
  }
  // A run cut off at the limit has no final byte, whatever comes next: otherwise the answer
  // would depend on whether the next byte came in the same read.
  const bool has_final =
      end < kMaxSequence && end < in.size() && in[end] >= 0x40 && in[end] <= 0x7e;
  if (!has_final) {
    if (!final && end == in.size() && end < kMaxSequence) return Incomplete();
    return Event(2, Key::Rune(U'[', true));
  }
  const char fin = in[end];
  const std::string_view params = in.substr(2, end - 2);
  const size_t len = end + 1;
  if (params.starts_with('<') && (fin == 'M' || fin == 'm')) {
    if (auto m = SgrMouse(params.substr(1), fin)) return Event(len, *m);
    return Skip(len);
  }
  if (fin == 'Z' && params.empty()) return Event(len, Key::Of(KeyType::kShiftTab));
  const auto n = params.empty() ? std::vector<int>{} : Numbers(params);
  const int mod = n.size() >= 2 ? n[1] : 1;
  if (fin == '~' && !n.empty()) {
    if (auto type = TildeKey(n[0])) return Event(len, WithModifiers(*type, mod));
    return Skip(len);
  }
  if (auto type = LetterKey(fin); type && (n.empty() || n[0] == 1)) {
    return Event(len, WithModifiers(*type, mod));
  }
  return Skip(len);
}

Parsed ParseSs3(std::string_view in, bool final) {
  if (in.size() < 3) {
    if (!final) return Incomplete();
    return Event(2, Key::Rune(U'O', true));
  }
  if (auto type = LetterKey(in[2])) return Event(3, Key::Of(*type));
  return Skip(3);
}

Key ControlKey(unsigned char c) {
  switch (c) {
    case '\r':
      return Key::Of(KeyType::kEnter);
    case '\t':
      return Key::Of(KeyType::kTab);
    case 0x7f:
      return Key::Of(KeyType::kBackspace);
    case 0x00:
      return Key::Ctrl('@');
    case 0x1c:
      return Key::Ctrl('\\');
    case 0x1d:
      return Key::Ctrl(']');
    case 0x1e:
      return Key::Ctrl('^');
    case 0x1f:
      return Key::Ctrl('_');
    default:
      return Key::Ctrl(static_cast<char>('a' + c - 1));
  }
}

// A key that is not an escape sequence: a control key or a UTF-8 character.
Parsed ParsePlain(std::string_view in, bool final) {
  const auto c = static_cast<unsigned char>(in[0]);
  if (c < 0x20 || c == 0x7f) return Event(1, ControlKey(c));
  const size_t need = Utf8SequenceLength(c);
  if (in.size() < need && !final) {
    // Wait only while the bytes so far can still become a valid character.
    bool valid = true;
    for (size_t i = 1; i < in.size(); ++i) valid = valid && (in[i] & 0xc0) == 0x80;
    if (valid && need > 1) return Incomplete();
  }
  char32_t cp = 0;
  const size_t len = DecodeUtf8At(in, 0, cp);
  if (len == 0) return Event(1, Key::Rune(U'\uFFFD'));
  return Event(len, Key::Rune(cp));
}

// CSI or SS3 at the start of `in`, which begins with ESC and one more byte.
Parsed ParseSequence(std::string_view in, bool final) {
  return in[1] == '[' ? ParseCsi(in, final) : ParseSs3(in, final);
}

bool StartsSequence(char c) {
  return c == '[' || c == 'O';
}

// ESC followed by something else: that key with Alt held. Only one ESC ever counts as Alt, so
// a run of ESC bytes decodes one Esc key at a time, each in constant work.
Parsed ParseAlt(std::string_view in, bool final) {
  Parsed inner;
  if (in[1] != kEsc) {
    inner = ParsePlain(in.substr(1), final);
  } else if (in.size() == 2) {
    if (!final) return Incomplete();
    inner = Event(1, Key::Of(KeyType::kEsc));
  } else if (StartsSequence(in[2])) {
    inner = ParseSequence(in.substr(1), final);
  } else {
    return Event(1, Key::Of(KeyType::kEsc));
  }
  if (inner.step == Step::kIncomplete) return inner;
  if (inner.step == Step::kEvent) {
    if (auto* key = std::get_if<Key>(&*inner.msg); key != nullptr && !key->alt) {
      key->alt = true;
      return Event(inner.len + 1, *key);
    }
  }
  return Event(1, Key::Of(KeyType::kEsc));
}

Parsed ParseOne(std::string_view in, bool final) {
  if (in[0] != kEsc) return ParsePlain(in, final);
  if (in.size() == 1) return final ? Event(1, Key::Of(KeyType::kEsc)) : Incomplete();
  if (StartsSequence(in[1])) return ParseSequence(in, final);
  return ParseAlt(in, final);
}

// How many bytes at the end of `in` may be the start of the paste's end marker.
size_t EndMarkerPrefix(std::string_view in) {
  for (size_t n = std::min(in.size(), kPasteEnd.size() - 1); n > 0; --n) {
    if (kPasteEnd.starts_with(in.substr(in.size() - n))) return n;
  }
  return 0;
}

// Where `text` may be cut without splitting a UTF-8 character: before its last lead byte when
// that character is not complete.
size_t CharBoundary(std::string_view text) {
  size_t i = text.size();
  for (size_t back = 0; back < 4 && i > 0; ++back) {
    const auto c = static_cast<unsigned char>(text[i - 1]);
    if ((c & 0xc0) != 0x80) {
      return i - 1 + std::max<size_t>(Utf8SequenceLength(c), 1) <= text.size() ? text.size()
                                                                               : i - 1;
    }
    --i;
  }
  return text.size();
}

}  // namespace

std::optional<std::chrono::milliseconds> InputDecoder::FlushAfter() const {
  if (in_paste_) return kPasteIdle;
  if (!buf_.empty()) return kEscTimeout;
  return std::nullopt;
}

size_t InputDecoder::ReadLimit() const {
  return in_paste_ ? kPasteEnd.size() - EndMarkerPrefix(buf_) : 1;
}

std::vector<Msg> InputDecoder::Feed(std::string_view bytes) {
  ReserveScrubbed(buf_, buf_.size() + bytes.size());
  buf_.append(bytes);
  std::vector<Msg> out;
  Decode(false, out);
  return out;
}

std::vector<Msg> InputDecoder::Flush() {
  std::vector<Msg> out;
  if (in_paste_) {
    // The end marker never came: what arrived is the paste, and the keys after it are keys.
    AddToPaste(buf_, out);
    Scrub(buf_);
    EndPaste(out);
  }
  Decode(true, out);
  return out;
}

void InputDecoder::Decode(bool final, std::vector<Msg>& out) {
  const std::string_view in = buf_;
  size_t pos = 0;
  while (pos < in.size()) {
    if (in_paste_) {
      pos += TakePaste(in.substr(pos), out);
      if (in_paste_) break;
      continue;
    }
    Parsed p = ParseOne(in.substr(pos), final);
    if (p.step == Step::kIncomplete) break;
    if (p.step == Step::kPasteStart) in_paste_ = true;
    if (p.msg) out.push_back(std::move(*p.msg));
    pos += p.len;
  }
  EraseFront(buf_, pos);
}

size_t InputDecoder::TakePaste(std::string_view in, std::vector<Msg>& out) {
  if (const size_t end = in.find(kPasteEnd); end != std::string_view::npos) {
    AddToPaste(in.substr(0, end), out);
    EndPaste(out);
    return end + kPasteEnd.size();
  }
  const size_t take = in.size() - EndMarkerPrefix(in);
  AddToPaste(in.substr(0, take), out);
  return take;
}

// A long paste reaches the screen in pieces, so memory stays bounded whatever its size.
void InputDecoder::AddToPaste(std::string_view text, std::vector<Msg>& out) {
  while (paste_.size() + text.size() >= kPastePiece) {
    const size_t room = kPastePiece - paste_.size();
    ReserveScrubbed(paste_, kPastePiece);
    paste_ += text.substr(0, room);
    text.remove_prefix(room);
    const size_t cut = CharBoundary(paste_);
    out.push_back(Key::Paste(DecodeUtf8(std::string_view(paste_).substr(0, cut))));
    EraseFront(paste_, cut);
  }
  ReserveScrubbed(paste_, paste_.size() + text.size());
  paste_ += text;
}

void InputDecoder::EndPaste(std::vector<Msg>& out) {
  in_paste_ = false;
  out.push_back(Key::Paste(DecodeUtf8(paste_)));
  Scrub(paste_);
}

}  // namespace vesk::tui
