#include <windows.h>

#include <cstdint>

#include "base/wide_windows.hpp"
#include "tui/mailbox.hpp"

// The loop waits on an auto-reset event rather than a pipe. The event's handle sits in both
// wake numbers: kernel handles fit in 32 bits, which Windows guarantees so that 32-bit and
// 64-bit processes can share them.
namespace vesk::tui {
namespace {

HANDLE EventOf(int wake) {
  return reinterpret_cast<HANDLE>(static_cast<intptr_t>(wake));
}

}  // namespace

Result<std::shared_ptr<Mailbox>> Mailbox::Open() {
  std::shared_ptr<Mailbox> box(new Mailbox());
  const HANDLE event = ::CreateEventW(nullptr, FALSE, FALSE, nullptr);
  if (event == nullptr) return Fail(SystemError(::GetLastError(), "CreateEventW"));
  box->fds_[0] = box->fds_[1] = static_cast<int>(reinterpret_cast<intptr_t>(event));
  return box;
}

Mailbox::~Mailbox() {
  if (fds_[0] != -1) ::CloseHandle(EventOf(fds_[0]));
}

void Mailbox::Post(Msg msg) {
  std::lock_guard lock(mu_);
  if (closed_) return;
  queue_.push_back(std::move(msg));
  ::SetEvent(EventOf(fds_[1]));
}

// The event resets itself when a wait sees it.
void Mailbox::DrainWake() const {}

}  // namespace vesk::tui
