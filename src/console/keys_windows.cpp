#include <io.h>
#include <windows.h>

#include <algorithm>
#include <string>
#include <utility>

#include "base/handle_windows.hpp"
#include "base/wide_windows.hpp"
#include "console/keys.hpp"

namespace vesk::console {
namespace {

constexpr wchar_t kEsc = 0x1b;

bool IsHighSurrogate(wchar_t unit) {
  return unit >= 0xD800 && unit <= 0xDBFF;
}
bool IsLowSurrogate(wchar_t unit) {
  return unit >= 0xDC00 && unit <= 0xDFFF;
}

// The xterm modifier parameter: 1 plus Shift 1, Alt 2, Ctrl 4.
int ModifierParameter(DWORD state) {
  return 1 + ((state & SHIFT_PRESSED) ? 1 : 0) +
         ((state & (LEFT_ALT_PRESSED | RIGHT_ALT_PRESSED)) ? 2 : 0) +
         ((state & (LEFT_CTRL_PRESSED | RIGHT_CTRL_PRESSED)) ? 4 : 0);
}

// The escape sequence of a key without a character; empty for other keys (Shift alone, …).
std::wstring SequenceOfKey(const KEY_EVENT_RECORD& key) {
  const int modifiers = ModifierParameter(key.dwControlKeyState);
  const std::wstring mod = modifiers > 1 ? L"1;" + std::to_wstring(modifiers) : L"";
  const auto letter = [&](wchar_t final) { return L"\x1b[" + mod + final; };
  // F1–F4 alone are SS3 keys.
  const auto function = [&](wchar_t final) {
    return modifiers > 1 ? letter(final) : std::wstring{kEsc, L'O', final};
  };
  const auto tilde = [&](int code) {
    return L"\x1b[" + std::to_wstring(code) +
           (modifiers > 1 ? L";" + std::to_wstring(modifiers) : L"") + L"~";
  };
  static constexpr std::pair<WORD, wchar_t> kLetters[] = {
      {VK_UP, L'A'}, {VK_DOWN, L'B'}, {VK_RIGHT, L'C'},
      {VK_LEFT, L'D'}, {VK_HOME, L'H'}, {VK_END, L'F'},
  };
  static constexpr std::pair<WORD, wchar_t> kFunctions[] = {
      {VK_F1, L'P'}, {VK_F2, L'Q'}, {VK_F3, L'R'}, {VK_F4, L'S'},
  };
  static constexpr std::pair<WORD, int> kTildes[] = {
      {VK_INSERT, 2}, {VK_DELETE, 3}, {VK_PRIOR, 5}, {VK_NEXT, 6},  {VK_F5, 15},  {VK_F6, 17},
      {VK_F7, 18},    {VK_F8, 19},    {VK_F9, 20},   {VK_F10, 21}, {VK_F11, 23}, {VK_F12, 24},
  };
  for (const auto& [code, final] : kLetters) {
    if (code == key.wVirtualKeyCode) return letter(final);
  }
  for (const auto& [code, final] : kFunctions) {
    if (code == key.wVirtualKeyCode) return function(final);
  }
  for (const auto& [code, number] : kTildes) {
    if (code == key.wVirtualKeyCode) return tilde(number);
  }
  if (key.wVirtualKeyCode == VK_ESCAPE) return std::wstring(1, kEsc);
  return L"";
}

// What a terminal sends for one press of `key` whose character is `unit`.
std::wstring TextOfKey(const KEY_EVENT_RECORD& key, wchar_t unit) {
  const DWORD state = key.dwControlKeyState;
  const bool ctrl = (state & (LEFT_CTRL_PRESSED | RIGHT_CTRL_PRESSED)) != 0;
  const bool alt = (state & (LEFT_ALT_PRESSED | RIGHT_ALT_PRESSED)) != 0;
  if (key.wVirtualKeyCode == VK_BACK) {
    // Alt+Backspace, Esc DEL, is the shells' word erase.
    const wchar_t erase = ctrl ? L'\b' : L'\x7f';
    return alt && !ctrl ? std::wstring{kEsc, erase} : std::wstring(1, erase);
  }
  if (key.wVirtualKeyCode == VK_TAB && (state & SHIFT_PRESSED) != 0) return L"\x1b[Z";
  if (unit == 0) return SequenceOfKey(key);
  // Alt with a key: a terminal sends Esc before it. Ctrl+Alt is AltGr, which types characters.
  if (alt && !ctrl && key.wVirtualKeyCode != 0) return std::wstring{kEsc, unit};
  return std::wstring(1, unit);
}

size_t Utf8Length(std::wstring_view text) {
  size_t n = 0;
  for (const wchar_t unit : text) {
    n += unit < 0x80 ? 1 : unit < 0x800 || IsLowSurrogate(unit) ? 2 : 3;
  }
  return n;
}

}  // namespace

bool ConsoleKeys::Waiting() const {
  DWORD waiting = 0;
  return ::GetNumberOfConsoleInputEvents(OsHandle(fd_), &waiting) && waiting > 0;
}

// Looks at the waiting records first and takes only the ones that make up the keys returned.
Result<KeysRead> ConsoleKeys::ReadNow(size_t limit) {
  const HANDLE console = OsHandle(fd_);
  KeysRead read;
  INPUT_RECORD records[256];
  DWORD got = 0;
  if (!::PeekConsoleInputW(console, records, std::size(records), &got)) {
    return Fail(SystemError(::GetLastError(), "PeekConsoleInputW"));
  }
  std::wstring typed;
  size_t bytes = 0;
  DWORD take = 0;
  for (DWORD i = 0; i < got; ++i) {
    const INPUT_RECORD& r = records[i];
    if (r.EventType != KEY_EVENT || !r.Event.KeyEvent.bKeyDown) {
      read.resized = read.resized || r.EventType == WINDOW_BUFFER_SIZE_EVENT;
      take = i + 1;
      continue;
    }
    const KEY_EVENT_RECORD& key = r.Event.KeyEvent;
    wchar_t unit = key.uChar.UnicodeChar;
    DWORD last = i;
    std::wstring text;
    if (!held_half_.empty()) {
      // The half read before, with this key as its second half or, failing that, alone (a lone
      // half becomes U+FFFD) and this key after it.
      text = std::exchange(held_half_, L"");
      if (IsLowSurrogate(unit)) {
        text += unit;
      } else {
        text += TextOfKey(key, unit);
      }
    } else if (IsHighSurrogate(unit)) {
      // A character outside the BMP is two key presses; the second is queued with the first,
      // or soon after it.
      DWORD low = i + 1;
      while (low < got && (records[low].EventType != KEY_EVENT ||
                           !records[low].Event.KeyEvent.bKeyDown)) {
        ++low;
      }
      if (low == got) {
        held_half_ = std::wstring(1, unit);
        take = i + 1;
        break;
      }
      const wchar_t second = records[low].Event.KeyEvent.uChar.UnicodeChar;
      if (IsLowSurrogate(second)) {
        text = {unit, second};
        last = low;
      } else {
        text = std::wstring(1, unit);  // a lone half becomes U+FFFD
      }
    } else {
      text = TextOfKey(key, unit);
    }
    const WORD repeat = std::max<WORD>(key.wRepeatCount, 1);
    const size_t length = Utf8Length(text) * repeat;
    if (bytes > 0 && bytes + length > limit) break;
    for (WORD n = 0; n < repeat; ++n) typed += text;
    bytes += length;
    take = last + 1;
    i = last;
    if (bytes >= limit) break;
  }
  if (take > 0 && !::ReadConsoleInputW(console, records, take, &got)) {
    return Fail(SystemError(::GetLastError(), "ReadConsoleInputW"));
  }
  read.bytes = Narrow(typed);
  return read;
}

}  // namespace vesk::console
