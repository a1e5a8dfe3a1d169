#pragma once

#include "base/wait_handle.hpp"

namespace vesk::platform {

// Ctrl+C while nothing reads the console raw: instead of ending the process, it is noted, for
// a loop to end as it ends normally. One at a time, from the main thread.
class InterruptWatch {
 public:
  InterruptWatch();
  InterruptWatch(const InterruptWatch&) = delete;
  InterruptWatch& operator=(const InterruptWatch&) = delete;
  // Ctrl+C does what it did before.
  ~InterruptWatch();

  bool Interrupted() const;
  // Becomes readable at Ctrl+C, for a loop's wait; kNoWaitHandle where the system offers
  // nothing a socket loop can wait on (the loop then looks at Interrupted() now and then).
  WaitHandle Handle() const;
};

}  // namespace vesk::platform
