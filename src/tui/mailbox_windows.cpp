#include <windows.h>

#include <cstdint>

#include "base/wide_windows.hpp"
#include "tui/mailbox.hpp"

// The loop waits on an auto-reset event rather than a pipe; its handle sits in both wake slots.
namespace vesk::tui {
namespace {

HANDLE EventOf(intptr_t wake) {
  return reinterpret_cast<HANDLE>(wake);
}

}  // namespace

Result<std::shared_ptr<Mailbox>> Mailbox::Open() {
  std::shared_ptr<Mailbox> box(new Mailbox());
  const HANDLE event = ::CreateEventW(nullptr, FALSE, FALSE, nullptr);
  if (event == nullptr) return Fail(SystemError(::GetLastError(), "CreateEventW"));
  box->wake_[0] = box->wake_[1] = reinterpret_cast<intptr_t>(event);
  return box;
}

Mailbox::~Mailbox() {
  if (wake_[0] != -1) ::CloseHandle(EventOf(wake_[0]));
}

void Mailbox::Post(Msg msg) {
  std::lock_guard lock(mu_);
  if (closed_) return;
  queue_.push_back(std::move(msg));
  ::SetEvent(EventOf(wake_[1]));
}

// The event resets itself when a wait sees it.
void Mailbox::DrainWake() const {}

}  // namespace vesk::tui
