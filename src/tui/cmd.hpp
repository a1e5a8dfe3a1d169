#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "base/error.hpp"
#include "tui/msg.hpp"

namespace vesk::tui {

// Builds the message that an Exec command delivers from how the child ended: no error for exit
// code 0, otherwise "退出码 N", a signal's text, or why the child could not run.
using ExecCallback = std::function<Msg(const std::optional<Error>& err)>;

struct ExecRequest {
  std::vector<std::string> argv;  // argv[0] is the executable's path; no shell is involved
  ExecCallback callback;
};

// A deferred action returned by Update. A message is queued for the model at once, ahead of
// further input; a function is real work, run on a worker thread that posts its message back;
// Quit ends the loop; Exec hands the terminal to a child process.
class Cmd {
 public:
  using Func = std::function<Msg()>;

  Cmd() = default;  // no command

  static Cmd Of(Func fn) { return Cmd(std::move(fn)); }
  // A command that yields `msg` (a runtime message or any app message type).
  template <typename T>
  static Cmd Send(T msg) {
    return Cmd(MakeMsg(std::move(msg)));
  }
  static Cmd Quit() { return Cmd(QuitTag{}); }
  static Cmd Exec(std::vector<std::string> argv, ExecCallback callback) {
    return Cmd(ExecRequest{std::move(argv), std::move(callback)});
  }
  // Runs several commands; empty ones are dropped and a single one stays itself.
  static Cmd Batch(std::vector<Cmd> cmds);

  bool Empty() const { return std::holds_alternative<std::monostate>(value_); }
  explicit operator bool() const { return !Empty(); }
  bool IsQuit() const { return std::holds_alternative<QuitTag>(value_); }
  const Msg* AsMsg() const { return std::get_if<Msg>(&value_); }
  const Func* AsFunc() const { return std::get_if<Func>(&value_); }
  const ExecRequest* AsExec() const { return std::get_if<ExecRequest>(&value_); }
  const std::vector<Cmd>* AsBatch() const { return std::get_if<std::vector<Cmd>>(&value_); }

  // For tests and callers that need the message now: the message, or a function's run on this
  // thread.
  std::optional<Msg> Run() const;

 private:
  struct QuitTag {};
  using Value = std::variant<std::monostate, Msg, Func, QuitTag, ExecRequest, std::vector<Cmd>>;
  explicit Cmd(Value v) : value_(std::move(v)) {}

  Value value_;
};

}  // namespace vesk::tui
