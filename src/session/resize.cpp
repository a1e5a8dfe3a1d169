#include "session/resize.hpp"

namespace vesk::session {

Timer watchResize(const Clock& clock, ssh::Channel& session, int out) {
  return EveryFromNow(
      clock, kResizeInterval,
      [&session, out, last = console::ConsoleSize(out).value_or(console::Size{})]() mutable {
        const std::optional<console::Size> now = console::ConsoleSize(out);
        if (!now || *now == last) return true;
        last = *now;
        // A failed window-change is not worth ending the session for.
        session.ChangePtySize(now->cols, now->rows);
        return true;
      });
}

}  // namespace vesk::session
