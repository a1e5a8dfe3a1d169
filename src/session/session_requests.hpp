#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "base/clock.hpp"
#include "base/error.hpp"
#include "console/console.hpp"
#include "console/input.hpp"
#include "session/pump.hpp"
#include "session/timer.hpp"
#include "ssh/client.hpp"
#include "ssh/event_loop.hpp"

namespace vesk::session {

// How long the server may take to answer each step of a session's start: the channel's open,
// each "env", "pty-req" and "shell".
inline constexpr std::chrono::seconds kStartStepLimit{20};

// A shell running on a session channel, with the console input as it was read while waiting:
// the keys typed before the shell ran go to it first. `heard` is what the channel told
// meanwhile: a shell may have written, exited and closed the channel with its answer.
struct StartedShell {
  ssh::Channel channel;
  std::unique_ptr<console::ConsoleInput> input;
  std::string typed_ahead;
  HeardBefore heard;
};

// Opens a session on `connection` and starts its shell: with `agent_forward` the request that
// lets the server open agent channels (a refusal is one line, and the shell starts without),
// the locale variables, a pseudo-terminal of the console's size, the shell. The waits run on `loop` (the one a jump host's relays are
// in), which the connection joins meanwhile, with `timers` (the keepalive) ticking by `clock`.
// The console must be raw already: while a step waits, the keyboard is read, and Ctrl+C or
// Ctrl+\ ends the attempt. A step the server leaves unanswered for `step_limit` ends it too.
// The errors: "创建会话失败: %w", "请求 PTY 失败: %w", "打开 shell 失败: %w",
// "设置会话环境失败: %w".
Result<StartedShell> StartShell(ssh::Client& connection, ssh::EventLoop& loop, const Clock& clock,
                                const console::Console& console, std::vector<Timer>& timers,
                                std::chrono::milliseconds step_limit = kStartStepLimit,
                                bool agent_forward = false);

}  // namespace vesk::session
