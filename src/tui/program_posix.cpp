/*
 * Runs a model on a terminal from a single thread: each turn feeds the queued messages to Update,
 * draws the view, then blocks in poll on the terminal and the mailbox's pipe. Function commands
 * run on detached threads and hand their results back through the mailbox; resizes wake the loop
 * through the same pipe. An Exec command blocks the loop while the child has the terminal.
 */
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <deque>
#include <thread>

#include "platform/process.hpp"
#include "tui/input.hpp"
#include "tui/mailbox.hpp"
#include "tui/program.hpp"
#include "tui/renderer.hpp"

namespace vesk::tui {
namespace {

// A lone ESC followed by nothing within this time is the Esc key.
constexpr int kEscTimeoutMs = 50;

class Loop {
 public:
  Loop(Model& model, const ProgramOptions& options, std::shared_ptr<Mailbox> mailbox)
      : model_(model),
        options_(options),
        mailbox_(std::move(mailbox)),
        terminal_(options.input_fd, options.output_fd, options.terminal),
        renderer_([this](std::string_view bytes) { write_error_ = terminal_.Write(bytes); }) {}

  // Workers may outlive the loop: their shared pointer keeps the mailbox alive, and Post drops
  // messages once it is closed.
  ~Loop() { mailbox_->Close(); }

  Result<void> Run() {
    if (!isatty(options_.input_fd)) return Fail("标准输入不是终端");
    if (auto taken = terminal_.Take(); !taken) return taken;
    // Watching starts before the size is read, so a resize that comes just after the reading still
    // wakes the loop.
    terminal_.WatchResize(mailbox_->wake_write_fd());
    Handle(model_.Init());
    if (auto size = terminal_.Size()) Deliver(*size);
    while (!quit_) {
      Drain();
      if (quit_) break;
      renderer_.Render(model_.View());
      // Render returns nothing; its writer callback leaves a failed write in write_error_, which
      // has to be looked at here.
      if (!write_error_) return write_error_;
      if (auto waited = Wait(); !waited) return waited;
    }
    return {};
  }

 private:
  void Deliver(const Msg& msg) {
    if (const auto* size = std::get_if<WindowSize>(&msg)) {
      renderer_.Resize(size->width, size->height);
    }
    queue_.push_back(msg);
  }

  // Updates the model with every queued message; Exec callbacks and batches may add more.
  void Drain() {
    while (!queue_.empty() && !quit_) {
      Msg msg = std::move(queue_.front());
      queue_.pop_front();
      Handle(model_.Update(msg));
    }
  }

  void Handle(const Cmd& cmd) {
    if (cmd.Empty()) return;
    if (cmd.IsQuit()) {
      quit_ = true;
    } else if (const auto* batch = cmd.AsBatch()) {
      for (const auto& c : *batch) Handle(c);
    } else if (const auto* fn = cmd.AsFunc()) {
      // The thread gets its own copies of the mailbox pointer and the function, because the
      // command is a temporary that is gone once Handle returns.
      std::thread([box = mailbox_, fn = *fn] { box->Post(fn()); }).detach();
    } else if (const auto* exec = cmd.AsExec()) {
      RunExec(*exec);
    }
  }

  void RunExec(const ExecRequest& exec) {
    decoder_ = InputDecoder();  // half a sequence typed before the child started means nothing now
    terminal_.Release();
    std::optional<Error> err;
    if (auto end = platform::RunOnConsole(exec.argv)) {
      err = platform::ProcessEndError(*end);
    } else {
      err = end.error();
    }
    auto taken = terminal_.Take();
    // The callback receives one error, and the child's takes precedence over a failure to take the
    // terminal back.
    if (!taken && !err) err = taken.error();
    // The child may have drawn over the screen, so the remembered lines no longer tell what is on
    // it.
    renderer_.Repaint();
    if (exec.callback) queue_.push_back(exec.callback(err));
  }

  // Blocks until input, a posted message or a resize arrives, and queues what came.
  Result<void> Wait() {
    pollfd fds[2] = {{options_.input_fd, POLLIN, 0}, {mailbox_->wake_read_fd(), POLLIN, 0}};
    // With half a sequence held by the decoder, poll gives up after 50 ms and the flush below
    // delivers it; otherwise -1 waits without limit.
    const int timeout = decoder_.Pending() ? kEscTimeoutMs : -1;
    const int n = poll(fds, 2, timeout);
    if (n < 0) {
      if (errno == EINTR) return {};
      return Fail(Error::FromErrno(errno, "poll"));
    }
    if (n == 0) {
      for (auto& msg : decoder_.Flush()) Deliver(msg);
      return {};
    }
    // poll reports a hang-up or error without being asked; reading then turns it into an end of
    // input or an errno instead of waking the loop over and over.
    if ((fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
      char buf[4096];
      const ssize_t got = read(options_.input_fd, buf, sizeof buf);
      if (got == 0) return Fail("终端输入已关闭");
      if (got < 0 && errno != EINTR && errno != EAGAIN) {
        return Fail(Error::FromErrno(errno, "read"));
      }
      if (got > 0) {
        for (auto& msg : decoder_.Feed(std::string_view(buf, static_cast<size_t>(got)))) {
          Deliver(msg);
        }
      }
    }
    if ((fds[1].revents & POLLIN) != 0) {
      // The pipe is emptied before the resize flag and the messages are taken. Whatever arrives
      // later writes a new byte and wakes the next poll; draining last could swallow that byte and
      // leave a message waiting.
      mailbox_->DrainWake();
      if (Terminal::TakeResize()) {
        if (auto size = terminal_.Size()) Deliver(*size);
      }
      for (auto& msg : mailbox_->TakeAll()) Deliver(msg);
    }
    return {};
  }

  Model& model_;
  const ProgramOptions& options_;
  std::shared_ptr<Mailbox> mailbox_;
  Terminal terminal_;
  Renderer renderer_;
  InputDecoder decoder_;
  std::deque<Msg> queue_;
  Result<void> write_error_;
  bool quit_ = false;
};

}  // namespace

Result<void> Run(Model& model, const ProgramOptions& options) {
  auto mailbox = Mailbox::Open();
  if (!mailbox) return Fail(mailbox.error());
  // An exception from a model ends the loop like any failure, with the terminal given back.
  try {
    Loop loop(model, options, *mailbox);
    return loop.Run();
  } catch (const std::exception& e) {
    return Fail(e.what());
  }
}

}  // namespace vesk::tui
