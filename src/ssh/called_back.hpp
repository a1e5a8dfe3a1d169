#pragma once

namespace vesk::ssh {

// Marks code that libssh called back (a handle's readiness, a channel's news): libssh's poll
// may be walking its handles meanwhile, and changing them under it loses their events.
class CalledBack {
 public:
  CalledBack();
  CalledBack(const CalledBack&) = delete;
  CalledBack& operator=(const CalledBack&) = delete;
  ~CalledBack();

  static bool Inside();
};

}  // namespace vesk::ssh
