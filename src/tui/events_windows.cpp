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
  return reinterpret_cast<HANDLE>(mailbox.wake_read());
}

bool IsHighSurrogate(wchar_t unit) {
  return unit >= 0xD800 && unit <= 0xDBFF;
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
      const wchar_t unit = r.Event.KeyEvent.uChar.UnicodeChar;
      if (unit != 0) typed.append(std::max<WORD>(r.Event.KeyEvent.wRepeatCount, 1), unit);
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
