#include <io.h>
#include <windows.h>

#include <algorithm>
#include <cstdint>

#include "base/wide_windows.hpp"
#include "tui/events.hpp"

namespace vesk::tui {
namespace {

HANDLE HandleOf(int fd) {
  return reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
}

// The mailbox keeps its event's handle as its wake number (mailbox_windows.cpp).
HANDLE MailboxEvent(const Mailbox& mailbox) {
  return reinterpret_cast<HANDLE>(mailbox.WakeRead());
}

bool IsHighSurrogate(wchar_t unit) {
  return unit >= 0xD800 && unit <= 0xDBFF;
}

// The escape sequence of a navigation or function key that arrives as a bare key code with no
// character: a console without virtual-terminal input (Wine's, for one) reports them so, where
// Windows' own console sends the sequence itself. Empty for other keys.
std::wstring SequenceOfKey(const KEY_EVENT_RECORD& key) {
  const DWORD state = key.dwControlKeyState;
  const int modifiers = 1 + ((state & SHIFT_PRESSED) ? 1 : 0) +
                        ((state & (LEFT_ALT_PRESSED | RIGHT_ALT_PRESSED)) ? 2 : 0) +
                        ((state & (LEFT_CTRL_PRESSED | RIGHT_CTRL_PRESSED)) ? 4 : 0);
  const std::wstring mod = modifiers > 1 ? L"1;" + std::to_wstring(modifiers) : L"";
  const auto letter = [&](wchar_t final) { return L"\x1b[" + mod + final; };
  const auto tilde = [&](int code) {
    return L"\x1b[" + std::to_wstring(code) +
           (modifiers > 1 ? L";" + std::to_wstring(modifiers) : L"") + L"~";
  };
  switch (key.wVirtualKeyCode) {
    case VK_UP:
      return letter(L'A');
    case VK_DOWN:
      return letter(L'B');
    case VK_RIGHT:
      return letter(L'C');
    case VK_LEFT:
      return letter(L'D');
    case VK_HOME:
      return letter(L'H');
    case VK_END:
      return letter(L'F');
    case VK_INSERT:
      return tilde(2);
    case VK_DELETE:
      return tilde(3);
    case VK_PRIOR:
      return tilde(5);
    case VK_NEXT:
      return tilde(6);
    case VK_F1:
      return letter(L'P');
    case VK_F2:
      return letter(L'Q');
    case VK_F3:
      return letter(L'R');
    case VK_F4:
      return letter(L'S');
    case VK_F5:
      return tilde(15);
    case VK_F6:
      return tilde(17);
    case VK_F7:
      return tilde(18);
    case VK_F8:
      return tilde(19);
    case VK_F9:
      return tilde(20);
    case VK_F10:
      return tilde(21);
    case VK_F11:
      return tilde(23);
    case VK_F12:
      return tilde(24);
    default:
      return L"";
  }
}

// Reads the waiting console events. With virtual-terminal input on, keys, escape sequences and
// mouse reports come as the characters of key presses; window sizes come as their own events.
Result<void> ReadConsoleEvents(HANDLE console, Events& events) {
  std::wstring typed;
  INPUT_RECORD records[128];
  // A character outside the BMP is two key events; the second is always queued with the first.
  do {
    DWORD got = 0;
    if (!::ReadConsoleInputW(console, records, std::size(records), &got)) {
      return Fail(SystemError(::GetLastError(), "ReadConsoleInputW"));
    }
    for (DWORD i = 0; i < got; ++i) {
      const INPUT_RECORD& r = records[i];
      if (r.EventType == WINDOW_BUFFER_SIZE_EVENT) events.resized = true;
      if (r.EventType != KEY_EVENT || !r.Event.KeyEvent.bKeyDown) continue;
      const WORD repeat = std::max<WORD>(r.Event.KeyEvent.wRepeatCount, 1);
      const wchar_t unit = r.Event.KeyEvent.uChar.UnicodeChar;
      if (unit != 0) {
        typed.append(repeat, unit);
        continue;
      }
      const std::wstring sequence = SequenceOfKey(r.Event.KeyEvent);
      for (WORD n = 0; n < repeat; ++n) typed += sequence;
    }
  } while (!typed.empty() && IsHighSurrogate(typed.back()));
  events.input = Narrow(typed);
  return {};
}

}  // namespace

Result<void> EventSource::Start() {
  DWORD mode = 0;
  if (!::GetConsoleMode(HandleOf(input_fd_), &mode)) return Fail("标准输入不是终端");
  return {};
}

Result<Events> EventSource::Wait(std::optional<std::chrono::milliseconds> timeout) {
  const HANDLE console = HandleOf(input_fd_);
  const HANDLE handles[2] = {console, MailboxEvent(mailbox_)};
  const DWORD woke = ::WaitForMultipleObjects(
      2, handles, FALSE, timeout ? static_cast<DWORD>(timeout->count()) : INFINITE);
  Events events;
  if (woke == WAIT_FAILED) return Fail(SystemError(::GetLastError(), "WaitForMultipleObjects"));
  if (woke == WAIT_TIMEOUT) {
    events.timed_out = true;
    return events;
  }
  // The wait names only the first handle that is set; the mailbox's event resets as it is seen.
  events.posted =
      woke == WAIT_OBJECT_0 + 1 || ::WaitForSingleObject(handles[1], 0) == WAIT_OBJECT_0;
  DWORD waiting = 0;
  if (::GetNumberOfConsoleInputEvents(console, &waiting) && waiting > 0) {
    if (auto read = ReadConsoleEvents(console, events); !read) return Fail(read.error());
  }
  return events;
}

}  // namespace vesk::tui
