#include "tui/input.hpp"

#include <charconv>
#include <optional>
#include <utility>

#include "tui/text.hpp"

namespace vesk::tui {
namespace {

constexpr char kEsc = '\x1b';
constexpr std::string_view kPasteStart = "\x1b[200~";
constexpr std::string_view kPasteEnd = "\x1b[201~";

enum class Step { Event, Skip, Incomplete };

struct Parsed {
  Step step = Step::Skip;
  size_t len = 0;
  std::optional<Msg> msg;
};

Parsed Event(size_t len, Msg msg) {
  return Parsed{Step::Event, len, std::move(msg)};
}
Parsed Skip(size_t len) {
  return Parsed{Step::Skip, len, std::nullopt};
}
Parsed Incomplete() {
  return Parsed{Step::Incomplete, 0, std::nullopt};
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
      {1, KeyType::Home}, {2, KeyType::Insert}, {3, KeyType::Delete}, {4, KeyType::End},
      {5, KeyType::PgUp}, {6, KeyType::PgDown}, {7, KeyType::Home},   {8, KeyType::End},
      {11, KeyType::F1},  {12, KeyType::F2},    {13, KeyType::F3},    {14, KeyType::F4},
      {15, KeyType::F5},  {17, KeyType::F6},    {18, KeyType::F7},    {19, KeyType::F8},
      {20, KeyType::F9},  {21, KeyType::F10},   {23, KeyType::F11},   {24, KeyType::F12},
  };
  for (const auto& [n, type] : kKeys) {
    if (n == code) return type;
  }
  return std::nullopt;
}

// The final letter of CSI and SS3 cursor and function keys.
std::optional<KeyType> LetterKey(char c) {
  static constexpr std::pair<char, KeyType> kKeys[] = {
      {'A', KeyType::Up},   {'B', KeyType::Down}, {'C', KeyType::Right}, {'D', KeyType::Left},
      {'H', KeyType::Home}, {'F', KeyType::End},  {'P', KeyType::F1},    {'Q', KeyType::F2},
      {'R', KeyType::F3},   {'S', KeyType::F4},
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
    m.button = static_cast<MouseButton>(static_cast<int>(MouseButton::WheelUp) + low);
  } else if ((b & 128) != 0) {
    m.button = low == 0 ? MouseButton::Backward : MouseButton::Forward;
  } else {
    m.button = low == 3 ? MouseButton::None : static_cast<MouseButton>(1 + low);
  }
  if ((b & 32) != 0) {
    m.action = MouseAction::Motion;
  } else {
    m.action = final == 'm' ? MouseAction::Release : MouseAction::Press;
  }
  return m;
}

// A paste waits for its end marker even past the Esc timeout: a long paste over a slow link
// arrives in pieces with pauses between them.
Parsed ParsePaste(std::string_view in) {
  const size_t end = in.find(kPasteEnd, kPasteStart.size());
  if (end == std::string_view::npos) return Incomplete();
  return Event(end + kPasteEnd.size(),
               Key::Paste(DecodeUtf8(in.substr(kPasteStart.size(), end - kPasteStart.size()))));
}

Parsed ParseCsi(std::string_view in, bool final) {
  size_t end = 2;
  while (end < in.size()) {
    const auto c = static_cast<unsigned char>(in[end]);
    if (c >= 0x40 && c <= 0x7e) break;
    ++end;
  }
  if (end >= in.size()) {
    if (!final) return Incomplete();
    return Event(2, Key::Rune(U'[', true));
  }
  const char fin = in[end];
  const std::string_view params = in.substr(2, end - 2);
  const size_t len = end + 1;
  if (in.starts_with(kPasteStart)) return ParsePaste(in);
  if (params.starts_with('<') && (fin == 'M' || fin == 'm')) {
    if (auto m = SgrMouse(params.substr(1), fin)) return Event(len, *m);
    return Skip(len);
  }
  if (fin == 'Z' && params.empty()) return Event(len, Key::Of(KeyType::ShiftTab));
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
      return Key::Of(KeyType::Enter);
    case '\t':
      return Key::Of(KeyType::Tab);
    case 0x7f:
      return Key::Of(KeyType::Backspace);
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

size_t Utf8Length(unsigned char lead) {
  if (lead >= 0xf0 && lead <= 0xf4) return 4;
  if (lead >= 0xe0) return 3;
  if (lead >= 0xc2 && lead <= 0xdf) return 2;
  return 1;
}

Parsed ParseOne(std::string_view in, bool final);

// ESC followed by something else: that key with Alt held.
Parsed ParseAlt(std::string_view in, bool final) {
  Parsed inner = ParseOne(in.substr(1), final);
  if (inner.step == Step::Incomplete) return inner;
  if (inner.step == Step::Event) {
    if (auto* key = std::get_if<Key>(&*inner.msg); key != nullptr && !key->paste && !key->alt) {
      key->alt = true;
      return Event(inner.len + 1, *key);
    }
  }
  return Event(1, Key::Of(KeyType::Esc));
}

Parsed ParseOne(std::string_view in, bool final) {
  const auto c = static_cast<unsigned char>(in[0]);
  if (c == kEsc) {
    if (in.size() == 1) return final ? Event(1, Key::Of(KeyType::Esc)) : Incomplete();
    if (in[1] == '[') return ParseCsi(in, final);
    if (in[1] == 'O') return ParseSs3(in, final);
    return ParseAlt(in, final);
  }
  if (c < 0x20 || c == 0x7f) return Event(1, ControlKey(c));
  const size_t need = Utf8Length(c);
  if (in.size() < need && !final) {
    // Wait only while the bytes so far can still become a valid character.
    bool valid = true;
    for (size_t i = 1; i < in.size(); ++i) valid = valid && (in[i] & 0xc0) == 0x80;
    if (valid && need > 1) return Incomplete();
  }
  const std::u32string one = DecodeUtf8(in.substr(0, std::min(need, in.size())));
  const size_t len = one.size() == 1 ? std::min(need, in.size()) : 1;
  return Event(len, Key::Rune(one.front()));
}

}  // namespace

size_t DecodeInput(std::string_view bytes, bool final, std::vector<Msg>& out) {
  size_t pos = 0;
  while (pos < bytes.size()) {
    Parsed p = ParseOne(bytes.substr(pos), final);
    if (p.step == Step::Incomplete) break;
    if (p.msg) out.push_back(std::move(*p.msg));
    pos += p.len;
  }
  return pos;
}

std::vector<Msg> InputDecoder::Drain(bool final) {
  std::vector<Msg> out;
  const size_t used = DecodeInput(buf_, final, out);
  buf_.erase(0, used);
  return out;
}

std::vector<Msg> InputDecoder::Feed(std::string_view bytes) {
  buf_.append(bytes);
  return Drain(false);
}

std::vector<Msg> InputDecoder::Flush() {
  return Drain(true);
}

}  // namespace vesk::tui
