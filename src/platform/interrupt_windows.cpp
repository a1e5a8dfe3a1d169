#include <windows.h>

#include <atomic>

#include "platform/interrupt.hpp"

namespace vesk::platform {
namespace {

std::atomic<bool> interrupted{false};

BOOL WINAPI OnControl(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
  interrupted = true;
  return TRUE;
}

}  // namespace

InterruptWatch::InterruptWatch() {
  interrupted = false;
  ::SetConsoleCtrlHandler(OnControl, TRUE);
}

InterruptWatch::~InterruptWatch() {
  ::SetConsoleCtrlHandler(OnControl, FALSE);
}

bool InterruptWatch::Interrupted() const {
  return interrupted;
}

// A socket loop cannot wait on an event: it looks at the flag between waits.
WaitHandle InterruptWatch::Handle() const {
  return kNoWaitHandle;
}

}  // namespace vesk::platform
