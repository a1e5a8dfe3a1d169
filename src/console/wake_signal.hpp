#pragma once

#include <memory>

#include "base/error.hpp"
#include "base/wait_handle.hpp"

namespace vesk::console {

// A handle the session loop waits on and another thread raises: a pipe on POSIX, a loopback
// socket pair on Windows, whose loop waits on sockets only.
class WakeSignal {
 public:
  static Result<std::unique_ptr<WakeSignal>> Open();
  WakeSignal(const WakeSignal&) = delete;
  WakeSignal& operator=(const WakeSignal&) = delete;
  ~WakeSignal();

  // Readable from Raise until Clear.
  WaitHandle Handle() const;
  // From any thread; a raise not cleared yet makes another one harmless.
  void Raise();
  void Clear();

 private:
  WakeSignal() = default;
  WaitHandle read_ = kNoWaitHandle;
  WaitHandle write_ = kNoWaitHandle;
};

}  // namespace vesk::console
