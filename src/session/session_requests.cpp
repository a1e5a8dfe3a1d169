#include "session/session_requests.hpp"

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <optional>

#include "console/size.hpp"
#include "console/write.hpp"
#include "platform/locale_env.hpp"
#include "session/timer.hpp"

namespace vesk::session {
namespace {

constexpr console::Size kFallbackSize{80, 24};

std::string TerminalType() {
  const char* term = std::getenv("TERM");
  return term != nullptr && *term != '\0' ? term : "xterm-256color";
}

// Waits for the server's answers to the start of a session while it reads the keyboard: what
// is typed is kept for the shell, and an interrupt ends the wait.
class StartWait : private ssh::ChannelListener {
 public:
  StartWait(ssh::Channel& channel, ssh::EventLoop& loop, const Clock& clock,
            console::ConsoleInput& input, std::vector<Timer>& timers,
            std::chrono::milliseconds limit)
      : channel_(channel),
        loop_(loop),
        clock_(clock),
        input_(input),
        timers_(timers),
        limit_(limit) {
    channel_.Listen(this);
    loop_.AddConnection(channel_.Connection());
    loop_.Watch(input_.Handle(), false, [this] { ReadKeys(); });
  }
  StartWait(const StartWait&) = delete;
  StartWait& operator=(const StartWait&) = delete;
  ~StartWait() override {
    if (watching_) loop_.Unwatch(input_.Handle());
    loop_.RemoveConnection(channel_.Connection());
    channel_.Listen(nullptr);
  }

  // Calls `request` until the server has answered it, within the limit.
  Result<void> Await(const std::function<Result<bool>()>& request) {
    const auto deadline = clock_.Now() + limit_;
    for (;;) {
      Result<bool> answered = request();
      if (!answered) return Fail(answered.error());
      if (*answered) return {};
      if (cancelled_) return Fail("用户已取消");
      if (!RunDueTimers(timers_, clock_)) return Fail("连接已断开");
      const auto now = clock_.Now();
      if (now >= deadline) {
        const auto seconds = std::chrono::round<std::chrono::seconds>(limit_).count();
        return Fail(Format("服务器 %d 秒内没有回应", seconds));
      }
      loop_.Poll(MsUntil(clock_, std::min(deadline, NextDue(timers_).value_or(deadline))));
    }
  }

  std::string TakeTyped() { return std::move(typed_); }
  HeardBefore TakeHeard() { return std::move(heard_); }

 private:
  // Up to what the console may owe the session: beyond it, output stays with the channel,
  // whose window then holds the server back. Once one piece stays, so does all that follows,
  // or its order would be lost.
  size_t OnOutput(bool to_err, const char* data, size_t len) override {
    if (declining_ || heard_bytes_ + len > SessionPump::kQueueLimit) {
      declining_ = true;
      return 0;
    }
    heard_bytes_ += len;
    heard_.output.emplace_back(to_err, std::string(data, len));
    return len;
  }
  void OnEof() override { heard_.eof = true; }
  void OnExitStatus(int status) override { heard_.exit_status = status; }
  void OnExitSignal(const std::string& signal) override { heard_.exit_signal = signal; }

  void ReadKeys() {
    char buf[4096];
    const long n = input_.Read(buf, sizeof buf);
    if (n == 0) {  // the session will see the end itself
      loop_.Unwatch(input_.Handle());
      watching_ = false;
    }
    if (n <= 0) return;
    for (long i = 0; i < n; ++i) {
      if (buf[i] == '\x03' || buf[i] == '\x1c') cancelled_ = true;
    }
    if (!cancelled_) typed_.append(buf, static_cast<size_t>(n));
  }

  ssh::Channel& channel_;
  ssh::EventLoop& loop_;
  const Clock& clock_;
  console::ConsoleInput& input_;
  std::vector<Timer>& timers_;
  std::chrono::milliseconds limit_;
  bool watching_ = true;
  std::string typed_;
  bool cancelled_ = false;
  HeardBefore heard_;
  size_t heard_bytes_ = 0;
  bool declining_ = false;
};

}  // namespace

Result<StartedShell> StartShell(ssh::Client& connection, ssh::EventLoop& loop, const Clock& clock,
                                const console::Console& console, std::vector<Timer>& timers,
                                std::chrono::milliseconds step_limit, bool agent_forward) {
  auto input = console::ConsoleInput::Open(console.in);
  if (!input) return Fail(Error::Wrap(input.error(), "读取终端输入失败: %w"));
  auto channel = connection.NewChannel();
  if (!channel) return Fail(Error::Wrap(channel.error(), "创建会话失败: %w"));
  std::string typed;
  HeardBefore heard;
  {
    StartWait wait(*channel, loop, clock, **input, timers, step_limit);
    if (auto opened = wait.Await([&] { return channel->Open(); }); !opened) {
      return Fail(Error::Wrap(opened.error(), "创建会话失败: %w"));
    }
    if (agent_forward) {
      if (auto asked = wait.Await([&] { return channel->RequestAgentForward(); }); !asked) {
        if (!connection.Alive()) return Fail(Error::Wrap(asked.error(), "创建会话失败: %w"));
        // The console is raw already.
        (void)console::WriteAll(console.err, "agent 转发失败: " + asked.error().Text() +
                                                 ",远程主机上没有可用的 agent\r\n");
      }
    }
    // The remote shell speaks the user's language where the server accepts it.
    for (const auto& [name, value] : platform::LocaleEnvironment()) {
      auto set = wait.Await([&] { return channel->RequestEnv(name, value); });
      if (!set) return Fail(Error::Wrap(set.error(), "设置会话环境失败: %w"));
    }
    const console::Size size = console::ConsoleSize(console.out).value_or(kFallbackSize);
    const std::string term = TerminalType();
    if (auto pty = wait.Await([&] { return channel->RequestPty(term, size.cols, size.rows); });
        !pty) {
      return Fail(Error::Wrap(pty.error(), "请求 PTY 失败: %w"));
    }
    if (auto shell = wait.Await([&] { return channel->RequestShell(); }); !shell) {
      return Fail(Error::Wrap(shell.error(), "打开 shell 失败: %w"));
    }
    typed = wait.TakeTyped();
    heard = wait.TakeHeard();
  }
  return StartedShell{std::move(*channel), std::move(*input), std::move(typed), std::move(heard)};
}

}  // namespace vesk::session
