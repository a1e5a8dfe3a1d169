#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "base/error.hpp"
#include "sshclient/client.hpp"
#include "terminal/console.hpp"
#include "terminal/console_input.hpp"
#include "terminal/timer.hpp"

namespace vesk::terminal {

// How long the server may take to answer each step of a session's start: the channel's open,
// each "env", "pty-req" and "shell".
inline constexpr std::chrono::seconds kStartStepLimit{20};
inline constexpr std::chrono::milliseconds kResizeInterval{500};

// A shell running on a session channel, with the console input as it was read while waiting:
// the keys typed before the shell ran go to it first.
struct StartedShell {
  sshclient::Channel channel;
  std::unique_ptr<ConsoleInput> input;
  std::string typed_ahead;
};

// Opens a session on `connection` and starts its shell: the locale variables, a pseudo-terminal
// of the console's size, the shell. The console must be raw already: while a step waits, the
// keyboard is read, and Ctrl+C or Ctrl+\ ends the attempt. A step the server leaves unanswered
// for `step_limit` ends it too. The errors: "创建会话失败: %w", "请求 PTY 失败: %w",
// "打开 shell 失败: %w", "设置会话环境失败: %w".
Result<StartedShell> StartShell(sshclient::Client& connection, const Console& console,
                                std::chrono::milliseconds step_limit = kStartStepLimit);

// The size check: every half second it reads the size of the console behind `out` and sends a
// window-change when the columns or rows differ from the last size it knew. The first
// comparison is with the size at the time of this call. `session` outlives the timer.
Timer watchResize(sshclient::Channel& session, int out);

}  // namespace vesk::terminal
