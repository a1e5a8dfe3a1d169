/*
 * Builds a periodic timer that compares the console's size with the last one seen and passes a
 * change on to the session's PTY.
 */
#include "terminal/resize.hpp"

namespace vesk::terminal {

Timer watchResize(const Clock& clock, sshclient::Channel& session, int out) {
  return EveryFromNow(clock, kResizeInterval,
                      [&session, out, last = ConsoleSize(out).value_or(Size{})]() mutable {
                        const std::optional<Size> now = ConsoleSize(out);
                        // A failed read leaves `last` alone, so 80x24 before and after one sends
                        // nothing.
                        if (!now || *now == last) return true;
                        last = *now;
                        // A failed window-change is not worth ending the session for.
                        session.ChangePtySize(now->cols, now->rows);
                        return true;
                      });
}

}  // namespace vesk::terminal
