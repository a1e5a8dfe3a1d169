#pragma once

#include <chrono>

#include "console/console.hpp"
#include "session/timer.hpp"
#include "ssh/client.hpp"

namespace vesk::session {

inline constexpr std::chrono::milliseconds kResizeInterval{500};

// The size check: every half second it reads the size of the console behind `out` and sends a
// window-change when the columns or rows differ from the last size it knew. The first
// comparison is with the size at the time of this call. `session` outlives the timer.
Timer watchResize(const Clock& clock, ssh::Channel& session, int out);

}  // namespace vesk::session
