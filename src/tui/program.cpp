#include "tui/program.hpp"

#include <chrono>
#include <thread>

#include "platform/process.hpp"
#include "tui/events.hpp"
#include "tui/input.hpp"
#include "tui/mailbox.hpp"
#include "tui/msg_queue.hpp"
#include "tui/renderer.hpp"

namespace vesk::tui {
namespace {

constexpr auto kLongestUndrawn = std::chrono::milliseconds(100);

class Loop {
 public:
  Loop(Model& model, const ProgramOptions& options, std::shared_ptr<Mailbox> mailbox)
      : model_(model),
        options_(options),
        mailbox_(std::move(mailbox)),
        terminal_(options.input_fd, options.output_fd, options.terminal),
        events_(options.input_fd, terminal_, *mailbox_),
        renderer_([this](std::string_view bytes) { write_error_ = terminal_.Write(bytes); }) {}

  ~Loop() { mailbox_->Close(); }

  Result<void> Run() {
    if (auto started = events_.Start(); !started) return started;
    if (auto taken = terminal_.Take(); !taken) return taken;
    Handle(model_.Init());
    if (auto size = terminal_.Size()) Deliver(*size);
    while (!quit_) {
      Drain();
      if (quit_) break;
      // Keys are read a few at a time (see Wait): a paste typed key by key is drawn when it is
      // all in, or at least every kLongestUndrawn, not once for every key.
      if (!events_.InputWaiting() || options_.clock->Now() - drawn_ >= kLongestUndrawn) {
        renderer_.Render(model_.View());
        drawn_ = options_.clock->Now();
        if (!write_error_) return write_error_;
      }
      if (auto waited = Wait(); !waited) return waited;
    }
    return {};
  }

 private:
  void Deliver(const Msg& msg) {
    if (const auto* size = std::get_if<WindowSize>(&msg)) {
      renderer_.Resize(size->width, size->height);
    }
    queue_.Push(msg);
  }

  // Updates the model with every queued message; the commands it returns may add more.
  void Drain() {
    while (!quit_) {
      auto msg = queue_.Pop();
      if (!msg) break;
      Handle(model_.Update(*msg));
    }
  }

  void Handle(const Cmd& cmd) {
    if (cmd.Empty()) return;
    if (cmd.IsQuit()) {
      quit_ = true;
    } else if (const auto* msg = cmd.AsMsg()) {
      queue_.Post(*msg);
    } else if (const auto* batch = cmd.AsBatch()) {
      for (const auto& c : *batch) Handle(c);
    } else if (const auto* fn = cmd.AsFunc()) {
      std::thread([box = mailbox_, fn = *fn] { box->Post(fn()); }).detach();
    } else if (const auto* exec = cmd.AsExec()) {
      RunExec(*exec);
    }
  }

  void RunExec(const ExecRequest& exec) {
    // The keys typed after the one that started the child are still unread: they are the
    // child's. What was read but not handled yet was meant for the screen that started it;
    // replayed afterwards it would act on the screen the user sees only then.
    decoder_ = InputDecoder();
    queue_.DropInput();
    terminal_.Release();
    std::optional<Error> err;
    if (auto end = platform::RunOnConsole(exec.argv)) {
      err = platform::ProcessEndError(*end);
    } else {
      err = end.error();
    }
    auto taken = terminal_.Take();
    if (!taken && !err) err = taken.error();
    renderer_.Repaint();
    if (exec.callback) queue_.Post(exec.callback(err));
  }

  // Blocks until input, a posted message or a resize arrives, and queues what came. Input is
  // read no further than the decoder allows, so that each key is handled before the next one
  // is taken from the terminal.
  Result<void> Wait() {
    auto events = events_.Wait(decoder_.FlushAfter(), decoder_.ReadLimit());
    if (!events) return Fail(events.error());
    if (events->timed_out) {
      for (auto& msg : decoder_.Flush()) Deliver(msg);
    }
    if (!events->input.empty()) {
      for (auto& msg : decoder_.Feed(events->input)) Deliver(msg);
    }
    if (events->resized) {
      if (auto size = terminal_.Size()) Deliver(*size);
    }
    if (events->posted) {
      for (auto& msg : mailbox_->TakeAll()) Deliver(msg);
    }
    return {};
  }

  Model& model_;
  const ProgramOptions& options_;
  std::shared_ptr<Mailbox> mailbox_;
  Terminal terminal_;
  EventSource events_;
  Renderer renderer_;
  InputDecoder decoder_;
  MsgQueue queue_;
  Result<void> write_error_;
  Clock::TimePoint drawn_;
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
