#include "session/pump.hpp"

#include <algorithm>
#include <chrono>

#include "base/signal_text.hpp"

namespace vesk::session {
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

SessionPump::SessionPump(ssh::Channel& channel, console::Console console, std::vector<Timer> timers)
    : channel_(channel), console_(console), timers_(std::move(timers)) {}

size_t SessionPump::OnOutput(bool to_err, const char* data, size_t len) {
  if (copy_error_) return 0;
  // With the console that far behind, new bytes stay with the channel (and are handed over
  // again, in order, with the next ones): its window then holds the server back.
  if (output_->Waiting() >= kQueueLimit) {
    held_back_[to_err] = true;
    return 0;
  }
  if (!output_->Write(to_err, data, len)) {
    copy_error_ = output_->Failure();
    return 0;
  }
  return len;
}

void SessionPump::OnExitStatus(int status) {
  exit_status_ = status;
}

void SessionPump::OnExitSignal(const std::string& signal) {
  exit_signal_ = signal;
}

void SessionPump::FollowConsole() {
  for (const bool to_err : {false, true}) {
    if (held_back_[to_err] && output_->Waiting() == 0 && !copy_error_) TakeHeldBack(to_err);
  }
  // Watched for exactly while bytes wait, on the stream they wait for.
  const WaitHandle wanted = output_->WaitingOn();
  if (wanted != output_watched_) {
    if (output_watched_ != kNoWaitHandle) loop_->Unwatch(output_watched_);
    if (wanted != kNoWaitHandle) {
      loop_->Watch(wanted, true, [this] {
        output_->Flush();
        if (auto failed = output_->Failure()) copy_error_ = std::move(failed);
      });
    }
    output_watched_ = wanted;
  }
  PauseWhileBehind();
}

void SessionPump::PauseWhileBehind() {
  const bool behind = output_->Waiting() >= kQueueLimit && !copy_error_;
  if (!behind) {
    behind_since_.reset();
  } else if (!behind_since_) {
    behind_since_ = Clock::now();
  }
  loop_->PauseConnection(behind && Clock::now() - *behind_since_ < kLongestPause);
}

void SessionPump::TakeHeldBack(bool to_err) {
  held_back_[to_err] = false;
  // All of it at once: every read grants the server a whole window again, whatever the channel
  // still holds, so reading piecemeal would let it pile up there.
  const size_t held = channel_.Held(to_err);
  if (held == 0) return;
  const bool written = output_->WriteFilled(to_err, held, [&](char* into, size_t room) {
    return channel_.ReadHeld(to_err, into, room);
  });
  if (!written) copy_error_ = output_->Failure();
}

void SessionPump::ReadInput() {
  // A write to the session may run the loop's callbacks again; that turn waits.
  if (in_input_ || !pending_.empty()) return;
  in_input_ = true;
  char buf[kInputChunk];
  const long n = input_->Read(buf, sizeof buf);
  if (n > 0) {
    pending_.assign(buf, static_cast<size_t>(n));
    SendPending();
  } else if (n == 0) {
    // End of console input (or a console that went away): the remote side sees EOF.
    WatchInput(false);
    channel_.SendEof();
  }
  in_input_ = false;
}

void SessionPump::SendPending() {
  pending_.erase(0, channel_.SendNow(pending_.data(), pending_.size()));
  if (!Ended()) WatchInput(pending_.empty());
}

void SessionPump::WatchInput(bool watch) {
  if (watch == input_watched_) return;
  if (watch) {
    loop_->Watch(input_->Handle(), false, [this] { ReadInput(); });
  } else {
    loop_->Unwatch(input_->Handle());
  }
  input_watched_ = watch;
}

bool SessionPump::Ended() const {
  return copy_error_.has_value() || connection_lost_ || channel_.Ended();
}

int SessionPump::MsUntilNextDeadline() const {
  std::optional<Clock::time_point> next;
  if (!timers_.empty()) next = std::ranges::min(timers_, {}, &Timer::due).due;
  if (loop_->ConnectionPaused()) {
    next = std::min(next.value_or(Clock::time_point::max()), *behind_since_ + kLongestPause);
  }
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
  auto input = console::ConsoleInput::Open(console_.in);
  if (!input) return Fail(Error::Wrap(input.error(), "读取终端输入失败: %w"));
  input_ = std::move(*input);
  auto output = console::ConsoleOutput::Open(console_);
  if (!output) return Fail(Error::Wrap(output.error(), "写入终端失败: %w"));
  output_ = std::move(*output);
  loop_.emplace(channel_, static_cast<ssh::ChannelListener&>(*this));
  WatchInput(true);

  while (!Ended()) {
    loop_->Poll(MsUntilNextDeadline());
    if (!pending_.empty() && !Ended()) SendPending();
    if (!Ended()) RunDueTimers();
    FollowConsole();
  }

  loop_.reset();
  input_.reset();    // no key read after the bridge is done
  output_->Drain();  // the shell's last words reach the console before the mode comes back
  if (!copy_error_) copy_error_ = output_->Failure();
  output_.reset();
  return Outcome();
}

}  // namespace vesk::session
