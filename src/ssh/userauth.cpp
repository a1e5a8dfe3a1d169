#include "ssh/userauth.hpp"

#include <libssh/libssh.h>

#include <functional>
#include <optional>

#include "agent/keys.hpp"
#include "agent/proxy.hpp"
#include "base/scrub.hpp"
#include "ssh/error_text.hpp"

namespace vesk::ssh {
namespace {

using Clock = std::chrono::steady_clock;

// libssh's wait does not notice that the server ended the connection (as sshd does after too
// many failures); it would sit out the whole budget. Waiting in short slices lets the state be
// checked in between.
constexpr auto kWaitSlice = std::chrono::milliseconds(100);

int MethodFlag(const AuthMethod& method) {
  if (std::holds_alternative<PasswordAuth>(method.way)) return SSH_AUTH_METHOD_PASSWORD;
  if (std::holds_alternative<KbdAuth>(method.way)) return SSH_AUTH_METHOD_INTERACTIVE;
  return SSH_AUTH_METHOD_PUBLICKEY;
}

// The server's share of the authentication time. Only the calls that wait for the server are
// counted, so the user may take as long as they like over a question, or over an agent that
// asks for a confirmation.
class ServerClock {
 public:
  ServerClock(ssh_session session, std::chrono::milliseconds budget)
      : session_(session), left_(budget), budget_(budget) {}
  // libssh's own wait returns to the default once authentication is over.
  ~ServerClock() { SetWait(0); }

  // Runs one libssh authentication call until it has the server's answer; SSH_AUTH_AGAIN when
  // the budget ran out or the connection ended first. Time `elsewhere` reports spent during the
  // call is not the server's.
  template <typename Call>
  int Run(Call call, const std::function<Clock::duration()>& elsewhere = nullptr) {
    int rc = SSH_AUTH_AGAIN;
    while (rc == SSH_AUTH_AGAIN && left_.count() > 0 && !Disconnected()) {
      // libssh has given up on the connection (a message past its limits): nothing will come.
      if (ssh_get_error_code(session_) == SSH_FATAL) return SSH_AUTH_ERROR;
      SetWait(std::chrono::duration_cast<std::chrono::microseconds>(std::min(left_, kWaitSlice))
                  .count());
      const auto start = Clock::now();
      const auto before = elsewhere ? elsewhere() : Clock::duration{};
      rc = call();
      const auto away = elsewhere ? elsewhere() - before : Clock::duration{};
      left_ -= std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start - away);
    }
    return rc;
  }

  bool Disconnected() const { return ssh_is_connected(session_) == 0; }

  Error Expired() const {
    const auto seconds = std::chrono::ceil<std::chrono::seconds>(budget_).count();
    return Error(Format("认证超时: 服务器在 %s 秒内未完成认证", std::to_string(seconds)));
  }

 private:
  void SetWait(long micros) {
    // Both zero means libssh's default wait.
    long seconds = micros / 1'000'000;
    long rest = micros % 1'000'000;
    ssh_options_set(session_, SSH_OPTIONS_TIMEOUT, &seconds);
    ssh_options_set(session_, SSH_OPTIONS_TIMEOUT_USEC, &rest);
  }

  ssh_session session_;
  std::chrono::milliseconds left_;
  std::chrono::milliseconds budget_;
};

// Why the server ended the connection, in Chinese; its own words for anything rare. An error
// left from before is no reason.
Error Disconnected(ssh_session session) {
  if (!std::string_view(ssh_get_error(session)).starts_with("Received SSH_MSG_DISCONNECT: "))
    return Error("服务器断开了连接");
  return SshError(session);
}

// Why authentication stopped short of the server's verdict.
struct Abort {
  // This side failed: the user's answer, or a key libssh will not use; other methods may still
  // go on.
  std::optional<Error> prompt_error;
  std::optional<Error> fatal;         // the server went past a limit; nothing more is tried
};

// One keyboard-interactive exchange: the server may send several rounds of questions, but no
// more than the limit, since a server could keep them coming without end.
int RunKeyboardInteractive(ssh_session session, const KbdAuth& method, ServerClock& clock,
                           int max_rounds, Abort& abort) {
  int rc = clock.Run([&] { return ssh_userauth_kbdint(session, nullptr, nullptr); });
  for (int round = 1; rc == SSH_AUTH_INFO; ++round) {
    if (round > max_rounds) {
      abort.fatal =
          Error(Format("服务器的键盘交互认证超过 %s 轮,已中止", std::to_string(max_rounds)));
      return SSH_AUTH_ERROR;
    }
    KbdRound questions;
    const char* name = ssh_userauth_kbdint_getname(session);
    const char* instruction = ssh_userauth_kbdint_getinstruction(session);
    questions.name = name != nullptr ? name : "";
    questions.instruction = instruction != nullptr ? instruction : "";
    const int n = ssh_userauth_kbdint_getnprompts(session);
    for (int i = 0; i < n; ++i) {
      char echo = 0;
      const char* text = ssh_userauth_kbdint_getprompt(session, static_cast<unsigned>(i), &echo);
      questions.questions.push_back({text != nullptr ? text : "", echo != 0});
    }
    auto answers = method.answer(questions);
    if (!answers) {
      abort.prompt_error = answers.error();
      return SSH_AUTH_DENIED;
    }
    for (int i = 0; i < n; ++i) {
      if (ssh_userauth_kbdint_setanswer(session, static_cast<unsigned>(i),
                                        (*answers)[static_cast<size_t>(i)].c_str()) < 0)
        return SSH_AUTH_ERROR;
    }
    rc = clock.Run([&] { return ssh_userauth_kbdint(session, nullptr, nullptr); });
  }
  return rc;
}

// Signs with the agent for a key the server accepted: libssh is given a socket on which the proxy
// lists that key alone.
int SignWithAgent(ssh_session session, agent::AgentConnection& agent, const agent::Identity& key,
                  ServerClock& clock, std::chrono::milliseconds sign_limit,
                  std::optional<agent::AgentFailure>& sign_failure, Abort& abort) {
  auto pair = agent::NewAgentSocketPair();
  if (!pair) {
    abort.fatal = Error::Wrap(pair.error(), "无法与 SSH agent 通信: %w");
    return SSH_AUTH_ERROR;
  }
  int rc = SSH_AUTH_ERROR;
  {
    agent::AgentProxy proxy(agent, pair->ours, sign_limit);
    proxy.Offer({key});
    ssh_set_agent_socket(session, pair->library);
    rc = clock.Run([&] { return ssh_userauth_agent(session, nullptr); },
                   [&] { return proxy.AgentTime(); });
    sign_failure = proxy.SignFailure();
    // libssh would close the socket with the session; it is ours to close, and closing it ends
    // the proxy's service.
    ssh_set_agent_socket(session, SSH_INVALID_SOCKET);
    agent::CloseAgentSocket(pair->library);
  }
  agent::CloseAgentSocket(pair->ours);
  return rc;
}

// The agent's keys are offered one by one, each attempt known by its key, so that they stop
// short of the server's limit of failures; the agent signs only for the key the server accepts.
// (libssh's agent loop cannot be stopped between keys, and libssh 0.10 leaks the key list of
// every request after the first, so it is asked once, for that one key.)
int RunAgent(ssh_session session, const agent::AgentLogin& login, ServerClock& clock,
             const AuthLimits& limits, Abort& abort) {
  int rc = SSH_AUTH_DENIED;
  size_t tried = 0;
  std::optional<agent::AgentFailure> sign_failure;
  for (const auto& key : login.keys) {
    if (tried == agent::kMaxAgentKeys) break;
    ++tried;
    rc = clock.Run(
        [&] { return ssh_userauth_try_publickey(session, nullptr, key.public_key.get()); });
    if (rc == SSH_AUTH_SUCCESS) {
      rc = SignWithAgent(session, *login.agent, key.identity, clock, limits.agent_sign,
                         sign_failure, abort);
      if (abort.fatal) return rc;
    }
    if (rc != SSH_AUTH_DENIED || sign_failure) break;
  }

  if (sign_failure && rc != SSH_AUTH_SUCCESS && rc != SSH_AUTH_PARTIAL) {
    abort.fatal = Error(agent::AgentFailureText(*sign_failure, true, limits.agent_sign));
    return rc;
  }
  const std::string keys =
      !login.key_path.empty() ? Format("私钥路径 %s 对应的 agent 密钥", login.key_path)
      : tried < login.keys.size() ? Format("agent 中 %d 把密钥的前 %d 把", login.keys.size(), tried)
                                  : Format("agent 中全部 %d 把密钥", tried);
  const std::string hint =
      login.key_path.empty() && login.keys.size() > 1 ? ";请在私钥路径中指定要使用的密钥" : "";
  if (clock.Disconnected()) {
    abort.fatal = Error::Wrap(Disconnected(session), "%w(已尝试 %s)%s", keys, hint);
  } else if (rc == SSH_AUTH_DENIED && tried < login.keys.size()) {
    abort.fatal = Error(Format("服务器未接受 %s,为免超出服务器的尝试次数上限已停止%s", keys, hint));
  } else if (rc == SSH_AUTH_DENIED) {
    abort.fatal = Error(Format("服务器未接受 %s", keys));
  } else if (rc == SSH_AUTH_ERROR) {
    abort.fatal = Error::Wrap(SshError(session), "使用 SSH agent 认证出错: %w");
  }
  return rc;
}

int TryMethod(ssh_session session, const AuthMethod& method, ServerClock& clock,
              const AuthLimits& limits, Abort& abort) {
  if (const auto* key = std::get_if<KeyAuth>(&method.way)) {
    const int rc =
        clock.Run([&] { return ssh_userauth_publickey(session, nullptr, key->signer.get()); });
    // A key too small for libssh never reaches the server; the refusal is libssh's alone.
    if (rc == SSH_AUTH_DENIED &&
        std::string_view(ssh_get_error(session)).ends_with("is not allowed by RSA_MIN_SIZE")) {
      abort.prompt_error = SshError(session);
    }
    return rc;
  }
  if (const auto* password_way = std::get_if<PasswordAuth>(&method.way)) {
    auto password = password_way->password();
    if (!password) {
      abort.prompt_error = password.error();
      return SSH_AUTH_DENIED;
    }
    ScrubOnExit scrub(*password);
    return clock.Run([&] { return ssh_userauth_password(session, nullptr, password->c_str()); });
  }
  if (const auto* kbd = std::get_if<KbdAuth>(&method.way)) {
    return RunKeyboardInteractive(session, *kbd, clock, limits.kbd_rounds, abort);
  }
  return RunAgent(session, *std::get<AgentAuth>(method.way).login, clock, limits, abort);
}

}  // namespace

Result<void> Authenticate(ssh_session session, const std::vector<AuthMethod>& methods,
                          const AuthLimits& limits) {
  ServerClock clock(session, limits.server_time);
  // "none" both asks which methods may continue and lets an open server in.
  int rc = clock.Run([&] { return ssh_userauth_none(session, nullptr); });
  std::vector<bool> tried(methods.size(), false);
  std::string tried_names;
  Abort abort;
  bool partial = false;
  for (;;) {
    if (abort.fatal) return Fail(*abort.fatal);
    if ((rc == SSH_AUTH_AGAIN || rc == SSH_AUTH_ERROR) && clock.Disconnected())
      return Fail(Disconnected(session));
    if (rc == SSH_AUTH_AGAIN) return Fail(clock.Expired());
    if (rc == SSH_AUTH_SUCCESS) return {};
    if (rc == SSH_AUTH_ERROR) return Fail(SshError(session));
    partial = partial || rc == SSH_AUTH_PARTIAL;
    const int allowed = ssh_userauth_list(session, nullptr);
    size_t next = 0;
    while (next < methods.size() && (tried[next] || (allowed & MethodFlag(methods[next])) == 0 ||
                                     (methods[next].after_partial && !partial)))
      ++next;
    if (next == methods.size()) break;
    tried[next] = true;
    tried_names += (tried_names.empty() ? "" : ", ") + std::string(methods[next].Name());
    rc = TryMethod(session, methods[next], clock, limits, abort);
  }
  if (tried_names.empty()) return Fail("服务器不接受已配置的认证方式");
  const std::string text = Format("认证失败(已尝试 %s)", tried_names);
  if (abort.prompt_error) return Fail(Error::Wrap(*abort.prompt_error, "%s: %w", text));
  return Fail(text);
}

}  // namespace vesk::ssh
