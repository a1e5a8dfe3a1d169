#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace vesk::test {

// One step of the scripted remote shell, run in order once the client starts "shell".
struct ShellStep {
  enum class Kind {
    kSend,
    kSendErr,
    kAwait,
    kExit,
    kSignal,
    kDrop,
    kHang,
    kOpenChannels,
    kWindowChanges,
    kAskChannel,
    kAskGlobal,
    kSendPastWindow,
    kExitWithoutClose,
    kReset,
    kDisconnect,
  };
  Kind kind = Kind::kHang;
  std::string text;
  int status = 0;  // the exit status, or how many of a flood

  // Writes `out` to the channel's standard output.
  static ShellStep Send(std::string out) { return {Kind::kSend, std::move(out), 0}; }
  // Writes `err` to the channel's error output.
  static ShellStep SendErr(std::string err) { return {Kind::kSendErr, std::move(err), 0}; }
  // Waits until everything the client has sent so far contains `in`.
  static ShellStep Await(std::string in) { return {Kind::kAwait, std::move(in), 0}; }
  // Sends exit-status, EOF and close.
  static ShellStep Exit(int status) { return {Kind::kExit, {}, status}; }
  // Sends exit-signal with the signal name without "SIG" ("KILL", "TERM"), EOF and close.
  static ShellStep Signal(std::string name) { return {Kind::kSignal, std::move(name), 0}; }
  // Cuts the TCP connection without any SSH message.
  static ShellStep Drop() { return {Kind::kDrop, {}, 0}; }
  // Keeps the shell open until the client goes away or the server stops.
  static ShellStep Hang() { return {Kind::kHang, {}, 0}; }

  // What a server may do that no client asked for; each goes on without waiting for answers
  // unless it says otherwise.
  // Opens `count` channels of `type` ("session", "x11", "auth-agent@openssh.com",
  // "forwarded-tcpip", "direct-tcpip"); the client's answers are counted as they come.
  static ShellStep OpenChannels(std::string type, int count) {
    return {Kind::kOpenChannels, std::move(type), count};
  }
  // Sends `count` "window-change" requests (no reply wanted) on the session channel.
  static ShellStep WindowChanges(int count) { return {Kind::kWindowChanges, {}, count}; }
  // Sends `count` "env" requests with want-reply on the session channel, one after the answer
  // to the one before, and goes on once all are answered.
  static ShellStep AskChannel(int count) { return {Kind::kAskChannel, {}, count}; }
  // The same with "tcpip-forward" global requests.
  static ShellStep AskGlobal(int count) { return {Kind::kAskGlobal, {}, count}; }
  // Writes `bytes` bytes of "x" to standard output whatever window the client granted.
  static ShellStep SendPastWindow(int bytes) { return {Kind::kSendPastWindow, {}, bytes}; }
  // Sends exit-status and EOF but never closes the channel.
  static ShellStep ExitWithoutClose(int status) { return {Kind::kExitWithoutClose, {}, status}; }
  // Resets the TCP connection (RST) without any SSH message.
  static ShellStep Reset() { return {Kind::kReset, {}, 0}; }
  // Ends the connection with SSH_MSG_DISCONNECT and `reason` as its text.
  static ShellStep Disconnect(std::string reason) {
    return {Kind::kDisconnect, std::move(reason), 0};
  }
};

// Everything a server can send that no client asked for, `count` of each opening and
// window-change and a tenth as many want-reply requests; then "flood-sent" and, once the client
// has typed "exit" and Enter, exit status 0.
std::vector<ShellStep> FloodSteps(int count);

// How the server answers one kind of the client's requests.
enum class Reply { kAccept, kRefuse, kNever };

// How the server answers "keepalive@openssh.com" global requests.
enum class GlobalReply { kSuccess, kFailure, kNever };

// One keyboard-interactive question and the answer the server accepts for it.
struct KbdQuestion {
  std::string text;
  bool echo = false;
  std::string answer;
};

// What the server does; fixed for the server's lifetime.
struct ServerScript {
  // Host key type: "ed25519", "ecdsa" (nistp256) or "rsa".
  std::string host_key_type = "ed25519";
  // The only user name accepted.
  std::string user = "tester";
  // Methods the server names as possible, in this order: any of "publickey", "password",
  // "keyboard-interactive".
  std::vector<std::string> methods{"password"};
  // The password accepted by "password".
  std::string password = "secret";
  // Public keys (.pub lines) accepted by "publickey".
  std::vector<std::string> authorized_keys{};
  // The questions of one keyboard-interactive round; all answers must match.
  std::vector<KbdQuestion> questions{};
  // Rounds without any question that keyboard-interactive sends before the questions.
  int empty_kbd_rounds = 0;
  // Keyboard-interactive requests are never answered.
  bool kbd_silent = false;
  // A good key gives only partial success; then one of the other methods must succeed.
  bool key_then_password = false;
  // The name and instruction of every keyboard-interactive round.
  std::string kbd_name = "vesk-test";
  std::string kbd_instruction = "answer the questions";
  // Answers to the session's channel open, "pty-req" and "shell" (or "exec").
  Reply open = Reply::kAccept;
  Reply pty = Reply::kAccept;
  Reply shell_request = Reply::kAccept;
  // How long the server takes before it answers "shell".
  std::chrono::milliseconds shell_delay{0};
  // Runs after "shell" (or "exec"); an empty script behaves as Hang.
  std::vector<ShellStep> shell{};
  // Copies everything received on the channel back to it.
  bool echo_input = false;
  GlobalReply keepalive = GlobalReply::kSuccess;
  // Confirms every "tcpip-forward" request (port 0 as 8022) without listening anywhere.
  bool confirm_remote_forwards = false;
};

// A pty-req or window-change as the server received it.
struct PtyRequest {
  std::string term;
  int cols = 0;
  int rows = 0;
};

// What the server has seen so far, over all connections.
struct Recorded {
  int connections = 0;
  // Authentication requests in arrival order: "none", "publickey-probe", "publickey",
  // "password", "keyboard-interactive" (the request), "keyboard-interactive-answers".
  std::vector<std::string> auth_log;
  // Every password received by the "password" method.
  std::vector<std::string> passwords;
  // Every answer list received by keyboard-interactive.
  std::vector<std::vector<std::string>> kbd_answers;
  bool authenticated = false;
  std::optional<PtyRequest> pty;
  std::vector<PtyRequest> window_changes;  // term stays empty
  bool shell_started = false;
  std::string input;  // everything received on session channels
  int keepalives = 0;
  int remote_forwards_confirmed = 0;
  // Channels the server opened: how many the client refused, accepted, left unanswered.
  int opens_refused = 0;
  int opens_accepted = 0;
  int opens_pending = 0;
  std::string last_open_refusal;  // libssh's text for the last refusal, with its reason code
  // Want-reply requests the server sent that the client answered: with failure, with success.
  int requests_failed = 0;
  int requests_succeeded = 0;
  // The client closed the session channel (after an EOF that the server never followed with a
  // close, say).
  bool channel_closed_by_client = false;
  bool client_closed = false;  // the last connection ended from the client's side
};

// A scriptable SSH server on libssh's server API, listening on 127.0.0.1 and a free port from
// construction to destruction. Each connection is served on a thread of its own.
// Throws when it cannot start.
class TestServer {
 public:
  explicit TestServer(ServerScript script);
  TestServer(const TestServer&) = delete;
  TestServer& operator=(const TestServer&) = delete;
  ~TestServer();

  int Port() const { return port_; }
  // The host key as "TYPE BASE64", the form a known_hosts line holds.
  const std::string& HostKey() const { return host_key_; }
  // A copy of what was recorded so far.
  Recorded Recording() const;
  // Waits until `done` holds for the record or the timeout passes; returns whether it held.
  bool WaitFor(const std::function<bool(const Recorded&)>& done,
               std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;

  struct Impl;

 private:
  std::shared_ptr<Impl> impl_;
  int port_ = 0;
  std::string host_key_;
};

}  // namespace vesk::test
