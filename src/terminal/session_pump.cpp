#include "terminal/session_pump.hpp"

#include <libssh/callbacks.h>

#include <algorithm>
#include <chrono>

#include "base/signal_text.hpp"

namespace vesk::terminal {
namespace {

// Big enough for a paste in one piece; typed keys arrive a few bytes at a time anyway.
constexpr size_t kInputChunk = 16384;

// Output the console owes beyond this makes the loop stop reading the connection, so that TCP
// holds the server back and what it sends waits in the kernel, not in this process.
constexpr size_t kQueueLimit = 256 * 1024;
// For at most this long at a time: the connection's own messages (the answers to keepalives,
// the server's own questions) must still be read. After that, output stays with libssh, whose
// window holds the server back instead.
constexpr auto kLongestPause = std::chrono::seconds(1);

}  // namespace

SessionPump::SessionPump(ssh_channel channel, Console console, std::vector<Timer> timers)
    : channel_(channel),
      session_(ssh_channel_get_session(channel)),
      console_(console),
      timers_(std::move(timers)) {}

int SessionPump::OnInput(socket_t, int, void* self) {
  static_cast<SessionPump*>(self)->ReadInput();
  return 0;
}

int SessionPump::OnData(ssh_session, ssh_channel, void* data, uint32_t len, int is_stderr,
                        void* self) {
  auto* pump = static_cast<SessionPump*>(self);
  const bool to_err = is_stderr != 0;
  if (pump->copy_error_) return 0;
  // With the console that far behind, new bytes stay with libssh (and are handed over again,
  // in order, with the next ones): its window then holds the server back.
  if (pump->output_->Waiting() >= kQueueLimit) {
    pump->held_back_[to_err] = true;
    return 0;
  }
  if (!pump->output_->Write(to_err, static_cast<const char*>(data), len)) {
    pump->copy_error_ = pump->output_->Failure();
    return 0;
  }
  return static_cast<int>(len);
}

int SessionPump::OnWritable(socket_t, int, void* self) {
  auto* pump = static_cast<SessionPump*>(self);
  pump->output_->Flush();
  if (auto failed = pump->output_->Failure()) pump->copy_error_ = std::move(failed);
  return 0;
}

void SessionPump::FollowConsole() {
  for (const bool to_err : {false, true}) {
    if (held_back_[to_err] && output_->Waiting() == 0 && !copy_error_) TakeHeldBack(to_err);
  }
  output_->WatchWhileWaiting(event_, OnWritable, this);
  PauseWhileBehind();
}

void SessionPump::PauseWhileBehind() {
  const bool behind = output_->Waiting() >= kQueueLimit && !copy_error_;
  if (!behind) {
    behind_since_.reset();
  } else if (!behind_since_) {
    behind_since_ = Clock::now();
  }
  // Keys typed and keepalives still go out meanwhile: libssh writes them to the socket itself.
  const bool pause = behind && Clock::now() - *behind_since_ < kLongestPause;
  if (pause == paused_) return;
  if (pause) {
    ssh_event_remove_session(event_, session_);
  } else {
    ssh_event_add_session(event_, session_);
  }
  paused_ = pause;
}

void SessionPump::TakeHeldBack(bool to_err) {
  held_back_[to_err] = false;
  // All of it at once: every read grants the server a whole window again, whatever libssh
  // still holds, so reading piecemeal would let it pile up there.
  const int held = ssh_channel_poll(channel_, to_err ? 1 : 0);
  if (held <= 0) return;
  const bool written = output_->WriteFilled(to_err, static_cast<size_t>(held),
                                            [&](char* into, size_t room) -> size_t {
    const int n = ssh_channel_read_nonblocking(channel_, into, static_cast<uint32_t>(room),
                                               to_err ? 1 : 0);
    return n > 0 ? static_cast<size_t>(n) : 0;
  });
  if (!written) copy_error_ = output_->Failure();
}

void SessionPump::OnExitStatus(ssh_session, ssh_channel, int status, void* self) {
  static_cast<SessionPump*>(self)->exit_status_ = status;
}

void SessionPump::OnExitSignal(ssh_session, ssh_channel, const char* signal, int, const char*,
                               const char*, void* self) {
  static_cast<SessionPump*>(self)->exit_signal_ = signal != nullptr ? signal : "";
}

void SessionPump::ReadInput() {
  // libssh may poll the console again from inside a write to the session; that turn waits.
  if (in_input_ || !pending_.empty()) return;
  in_input_ = true;
  char buf[kInputChunk];
  const long n = input_->Read(buf, sizeof buf);
  if (n > 0) {
    pending_.assign(buf, static_cast<size_t>(n));
    SendPending();
  } else if (n == 0) {
    // End of console input (or a console that went away): the remote side sees EOF.
    input_->Unwatch(event_);
    input_watched_ = false;
    ssh_channel_send_eof(channel_);
  }
  in_input_ = false;
}

void SessionPump::SendPending() {
  // Never more than the window holds: a write that has to wait would block the loop.
  const size_t room = std::min<size_t>(pending_.size(), ssh_channel_window_size(channel_));
  if (room > 0) {
    const int n = ssh_channel_write(channel_, pending_.data(), static_cast<uint32_t>(room));
    if (n > 0) pending_.erase(0, static_cast<size_t>(n));
  }
  const bool want_input = pending_.empty();
  if (want_input != input_watched_ && !Ended()) {
    if (want_input) {
      input_->Watch(event_, OnInput, this);
    } else {
      input_->Unwatch(event_);
    }
    input_watched_ = want_input;
  }
}

bool SessionPump::Ended() const {
  return copy_error_.has_value() || connection_lost_ || ssh_channel_is_closed(channel_) != 0 ||
         (ssh_get_status(session_) & (SSH_CLOSED | SSH_CLOSED_ERROR)) != 0;
}

int SessionPump::MsUntilNextDeadline() const {
  std::optional<Clock::time_point> next;
  if (!timers_.empty()) next = std::ranges::min(timers_, {}, &Timer::due).due;
  if (paused_) next = std::min(next.value_or(Clock::time_point::max()),
                               *behind_since_ + kLongestPause);
  if (!next) return -1;
  const auto wait = std::chrono::ceil<std::chrono::milliseconds>(*next - Clock::now()).count();
  return static_cast<int>(std::max<decltype(wait)>(wait, 0));
}

void SessionPump::RunDueTimers() {
  const auto now = Clock::now();
  for (Timer& t : timers_) {
    if (t.due > now) continue;
    t.due += t.interval;
    if (t.due <= now) t.due = now + t.interval;  // missed ticks are dropped, not caught up
    if (!t.tick()) connection_lost_ = true;
  }
}

Result<void> SessionPump::Outcome() const {
  if (exit_signal_) {
    return Fail(Error(Format("远程进程被信号 %s 终止", SignalText(*exit_signal_)), ErrorKind::kExitError));
  }
  if (exit_status_ && *exit_status_ != 0) {
    return Fail(Error(Format("远程进程退出,状态 %s", std::to_string(*exit_status_)),
                      ErrorKind::kExitError));
  }
  if (copy_error_) return Fail(*copy_error_);
  if (!exit_status_) return Fail("会话结束时没有退出状态", ErrorKind::kExitMissing);
  return {};
}

Result<void> SessionPump::Run() {
  auto input = ConsoleInput::Open(console_.in);
  if (!input) return Fail(Error::Wrap(input.error(), "读取终端输入失败: %w"));
  input_ = std::move(*input);
  auto output = ConsoleOutput::Open(console_);
  if (!output) return Fail(Error::Wrap(output.error(), "写入终端失败: %w"));
  output_ = std::move(*output);
  ssh_channel_callbacks_struct callbacks{};
  callbacks.userdata = this;
  callbacks.channel_data_function = OnData;
  callbacks.channel_exit_status_function = OnExitStatus;
  callbacks.channel_exit_signal_function = OnExitSignal;
  ssh_callbacks_init(&callbacks);
  ssh_add_channel_callbacks(channel_, &callbacks);
  ssh_set_blocking(session_, 0);
  event_ = ssh_event_new();
  ssh_event_add_session(event_, session_);
  input_->Watch(event_, OnInput, this);
  input_watched_ = true;

  while (!Ended()) {
    ssh_event_dopoll(event_, MsUntilNextDeadline());
    if (!pending_.empty() && !Ended()) SendPending();
    if (!Ended()) RunDueTimers();
    FollowConsole();
  }

  if (input_watched_) input_->Unwatch(event_);
  output_->StopWatching(event_);
  if (!paused_) ssh_event_remove_session(event_, session_);
  paused_ = false;
  ssh_event_free(event_);
  event_ = nullptr;
  ssh_set_blocking(session_, 1);
  ssh_remove_channel_callbacks(channel_, &callbacks);
  input_.reset();    // no key read after the bridge is done
  output_->Drain();  // the shell's last words reach the console before the mode comes back
  if (!copy_error_) copy_error_ = output_->Failure();
  output_.reset();
  return Outcome();
}

}  // namespace vesk::terminal
