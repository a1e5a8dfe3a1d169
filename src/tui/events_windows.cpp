#include <io.h>
#include <windows.h>

#include "base/handle_windows.hpp"
#include "base/wide_windows.hpp"
#include "tui/events.hpp"

namespace vesk::tui {
namespace {

// The mailbox keeps its event's handle as its wake number (mailbox_windows.cpp).
HANDLE MailboxEvent(const Mailbox& mailbox) {
  return reinterpret_cast<HANDLE>(mailbox.WakeRead());
}

}  // namespace

Result<void> EventSource::Start() {
  DWORD mode = 0;
  if (!::GetConsoleMode(OsHandle(input_fd_), &mode)) return Fail("标准输入不是终端");
  return {};
}

// Window sizes come as console input too, read with the keys.
Result<Events> EventSource::Wait(std::optional<std::chrono::milliseconds> timeout,
                                 size_t input_limit) {
  const HANDLE handles[2] = {OsHandle(input_fd_), MailboxEvent(mailbox_)};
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
  if (keys_.Waiting()) {
    auto read = keys_.ReadNow(input_limit);
    if (!read) return Fail(read.error());
    events.input = std::move(read->bytes);
    events.resized = read->resized;
  }
  return events;
}

}  // namespace vesk::tui
