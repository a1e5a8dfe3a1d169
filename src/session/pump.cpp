#include "session/pump.hpp"

#include <algorithm>
#include <chrono>

#include "base/signal_text.hpp"

namespace vesk::session {
namespace {

// Big enough for a paste in one piece; typed keys arrive a few bytes at a time anyway.
constexpr size_t kInputChunk = 16384;
// Polls without waiting after a wake-up before the console is written: libssh reads 4 KiB a
// time, so this is at most a quarter megabyte.
constexpr int kBurstTurns = 64;
constexpr size_t kBulk = 1024;

Error WindowBreach() {
  return Error("服务器发送的数据超出了会话窗口(违反 SSH 协议)");
}

}  // namespace

SessionPump::SessionPump(ssh::ChannelIo& channel, ssh::EventLoop& loop, const Clock& clock,
                         console::Console console, std::vector<Timer> timers,
                         std::unique_ptr<console::ConsoleInput> input, std::string typed_ahead,
                         HeardBefore heard)
    : channel_(channel),
      loop_(loop),
      clock_(clock),
      console_(console),
      timers_(std::move(timers)),
      input_(std::move(input)),
      heard_(std::move(heard)),
      pending_(std::move(typed_ahead)) {}

size_t SessionPump::OnOutput(bool to_err, const char* data, size_t len) {
  if (copy_error_ || breach_) return 0;
  // What the other stream holds came first.
  if (held_back_[!to_err]) TakeHeldBack(!to_err);
  // With the console that far behind, new bytes stay with the channel (and are handed over
  // again, in order, with the next ones): its window then holds the server back.
  if (held_back_[to_err] || output_->Waiting() >= kQueueLimit) {
    held_back_[to_err] = true;
    // `len` is all the channel holds of the stream; the window allows no more than this.
    if (len > kMostHeld) breach_ = WindowBreach();
    return 0;
  }
  if (!output_->Write(to_err, data, len)) {
    copy_error_ = output_->Failure();
    return 0;
  }
  arrived_ += len;
  return len;
}

void SessionPump::OnEof() {
  if (!eof_at_) eof_at_ = clock_.Now();
}

void SessionPump::OnExitStatus(int status) {
  exit_status_ = status;
}

void SessionPump::OnExitSignal(const std::string& signal) {
  exit_signal_ = signal;
}

void SessionPump::Turn() {
  arrived_ = 0;
  loop_.Poll(MsUntilNextDeadline());
  // Less than a packet's worth: a key's echo, shown at once.
  const bool bulk = arrived_ >= kBulk;
  for (int turn = 0; bulk && turn < kBurstTurns && !Ended() && output_->Waiting() < kQueueLimit;
       ++turn) {
    if (!loop_.Poll(0)) break;
  }
  if (!breach_) breach_ = channel_.Breach();
  output_->Flush();
}

void SessionPump::FollowConsole() {
  for (const bool to_err : {false, true}) {
    if (held_back_[to_err] && output_->Waiting() == 0 && !copy_error_) TakeHeldBack(to_err);
  }
  if (!copy_error_) copy_error_ = output_->Failure();
  // The writer wakes the loop once the console has caught up enough to go on.
  if (held_back_[false] || held_back_[true]) {
    output_->NotifyBelow(1);
  } else if (output_->Waiting() >= kQueueLimit) {
    output_->NotifyBelow(kQueueLimit);
  }
  PauseWhileBehind();
}

void SessionPump::PauseWhileBehind() {
  const bool behind = output_->Waiting() >= kQueueLimit && !copy_error_;
  if (!behind) {
    behind_since_.reset();
  } else if (!behind_since_) {
    behind_since_ = clock_.Now();
  }
  loop_.PauseConnection(channel_.Connection(),
                        behind && clock_.Now() - *behind_since_ < kLongestPause);
}

void SessionPump::TakeHeldBack(bool to_err) {
  held_back_[to_err] = false;
  // All of it at once: every read grants the server a whole window again, whatever the channel
  // still holds, so reading piecemeal would let it pile up there.
  const size_t held = channel_.Held(to_err);
  if (held == 0) return;
  size_t taken = 0;
  const bool written = output_->WriteFilled(to_err, held, [&](char* into, size_t room) {
    return taken = channel_.ReadHeld(to_err, into, room);
  });
  if (!written) {
    copy_error_ = output_->Failure();
  } else if (taken < held) {
    copy_error_ = Error("读取会话输出失败");
  }
}

void SessionPump::TakeHeardBefore() {
  for (const auto& [to_err, bytes] : heard_.output) {
    if (!copy_error_ && !output_->Write(to_err, bytes.data(), bytes.size())) {
      copy_error_ = output_->Failure();
    }
  }
  if (heard_.eof) OnEof();
  if (heard_.exit_status) OnExitStatus(*heard_.exit_status);
  if (heard_.exit_signal) OnExitSignal(*heard_.exit_signal);
  heard_ = {};
}

void SessionPump::CloseAfterEof() {
  // Only once all output is out of the channel: libssh reads nothing from a closed one.
  if (!eof_at_ || closed_ || held_back_[false] || held_back_[true]) return;
  if (clock_.Now() - *eof_at_ < kCloseAfterEof) return;
  closed_ = true;
  channel_.Close();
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
    loop_.Watch(input_->Handle(), false, [this] { ReadInput(); });
  } else {
    loop_.Unwatch(input_->Handle());
  }
  input_watched_ = watch;
}

bool SessionPump::Ended() const {
  return copy_error_.has_value() || breach_.has_value() || connection_lost_ || channel_.Ended();
}

int SessionPump::MsUntilNextDeadline() const {
  std::optional<Clock::TimePoint> next;
  const auto sooner = [&next](Clock::TimePoint at) {
    next = std::min(next.value_or(Clock::TimePoint::max()), at);
  };
  if (const auto due = NextDue(timers_)) sooner(*due);
  if (loop_.ConnectionPaused(channel_.Connection())) sooner(*behind_since_ + kLongestPause);
  if (eof_at_ && !closed_) sooner(*eof_at_ + kCloseAfterEof);
  return MsUntil(clock_, next);
}

Result<void> SessionPump::Outcome() const {
  if (breach_) return Fail(*breach_);
  if (exit_signal_) {
    return Fail(
        Error(Format("远程进程被信号 %s 终止", SignalText(*exit_signal_)), ErrorKind::kExitError));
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
  if (!input_) {
    auto input = console::ConsoleInput::Open(console_.in);
    if (!input) return Fail(Error::Wrap(input.error(), "读取终端输入失败: %w"));
    input_ = std::move(*input);
  }
  auto output = console::ConsoleOutput::Open(console_);
  if (!output) return Fail(Error::Wrap(output.error(), "写入终端失败: %w"));
  output_ = std::move(*output);
  channel_.Listen(this);
  loop_.AddConnection(channel_.Connection());
  loop_.Watch(output_->Progress(), false, [this] { output_->TakeProgress(); });
  if (pending_.empty()) {
    WatchInput(true);
  } else {
    SendPending();
  }
  // What came with the shell's answer, while the start still waited for it; a shell that ended
  // at once has closed the channel by now.
  TakeHeardBefore();
  for (const bool to_err : {false, true}) TakeHeldBack(to_err);

  while (!Ended()) {
    Turn();
    if (!pending_.empty() && !Ended()) SendPending();
    if (!Ended() && !RunDueTimers(timers_, clock_)) connection_lost_ = true;
    FollowConsole();
    CloseAfterEof();
  }
  // What the channel still holds is the shell's last words, not to be lost with it.
  for (const bool to_err : {false, true}) {
    if (held_back_[to_err] && !copy_error_ && !breach_) TakeHeldBack(to_err);
  }

  WatchInput(false);
  loop_.Unwatch(output_->Progress());
  loop_.RemoveConnection(channel_.Connection());
  channel_.Listen(nullptr);
  input_.reset();    // no key read after the bridge is done
  output_->Drain();  // the shell's last words reach the console before the mode comes back
  if (!copy_error_) copy_error_ = output_->Failure();
  output_.reset();
  return Outcome();
}

}  // namespace vesk::session
