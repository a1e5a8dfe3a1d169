#include "sshclient/userauth.hpp"

#include <libssh/libssh.h>

#include <optional>

#include "sshclient/ssh_error_text.hpp"

namespace vesk::sshclient {
namespace {

using Clock = std::chrono::steady_clock;

int MethodFlag(AuthMethod::Kind kind) {
  switch (kind) {
    case AuthMethod::Kind::kPublicKey:
      return SSH_AUTH_METHOD_PUBLICKEY;
    case AuthMethod::Kind::kPassword:
      return SSH_AUTH_METHOD_PASSWORD;
    case AuthMethod::Kind::kKeyboardInteractive:
      return SSH_AUTH_METHOD_INTERACTIVE;
  }
  return 0;
}

// The server's share of the authentication time. Only the calls that wait for the server are
// counted, so the user may take as long as they like over a question.
class ServerClock {
 public:
  ServerClock(ssh_session session, std::chrono::milliseconds budget)
      : session_(session), left_(budget), budget_(budget) {}
  // libssh's own wait returns to the default once authentication is over.
  ~ServerClock() { SetWait(0); }

  // Runs one libssh authentication call until it has the server's answer; SSH_AUTH_AGAIN when
  // the budget ran out first.
  template <typename Call>
  int Run(Call call) {
    int rc = SSH_AUTH_AGAIN;
    while (rc == SSH_AUTH_AGAIN && left_.count() > 0) {
      SetWait(std::chrono::duration_cast<std::chrono::microseconds>(left_).count());
      const auto start = Clock::now();
      rc = call();
      left_ -= std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
    }
    return rc;
  }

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

// Why authentication stopped short of the server's verdict.
struct Abort {
  std::optional<Error> prompt_error;  // the user's answer failed; other methods may still go on
  std::optional<Error> fatal;         // the server went past a limit; nothing more is tried
};

// One keyboard-interactive exchange: the server may send several rounds of questions, but no
// more than the limit, since a server could keep them coming without end.
int RunKeyboardInteractive(ssh_session session, const AuthMethod& method, ServerClock& clock,
                           int max_rounds, Abort& abort) {
  int rc = clock.Run([&] { return ssh_userauth_kbdint(session, nullptr, nullptr); });
  for (int round = 1; rc == SSH_AUTH_INFO; ++round) {
    if (round > max_rounds) {
      abort.fatal =
          Error(Format("服务器的键盘交互认证超过 %s 轮,已中止", std::to_string(max_rounds)));
      return SSH_AUTH_ERROR;
    }
    std::vector<KbdQuestion> questions;
    const int n = ssh_userauth_kbdint_getnprompts(session);
    for (int i = 0; i < n; ++i) {
      char echo = 0;
      const char* text = ssh_userauth_kbdint_getprompt(session, static_cast<unsigned>(i), &echo);
      questions.push_back({text != nullptr ? text : "", echo != 0});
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

int TryMethod(ssh_session session, const AuthMethod& method, ServerClock& clock,
              const AuthLimits& limits, Abort& abort) {
  switch (method.kind) {
    case AuthMethod::Kind::kPublicKey:
      return clock.Run(
          [&] { return ssh_userauth_publickey(session, nullptr, method.signer.get()); });
    case AuthMethod::Kind::kPassword: {
      auto password = method.password();
      if (!password) {
        abort.prompt_error = password.error();
        return SSH_AUTH_DENIED;
      }
      return clock.Run([&] { return ssh_userauth_password(session, nullptr, password->c_str()); });
    }
    case AuthMethod::Kind::kKeyboardInteractive:
      return RunKeyboardInteractive(session, method, clock, limits.kbd_rounds, abort);
  }
  return SSH_AUTH_ERROR;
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
  for (;;) {
    if (abort.fatal) return Fail(*abort.fatal);
    if (rc == SSH_AUTH_AGAIN) return Fail(clock.Expired());
    if (rc == SSH_AUTH_SUCCESS) return {};
    if (rc == SSH_AUTH_ERROR) return Fail(SshError(session));
    const int allowed = ssh_userauth_list(session, nullptr);
    size_t next = 0;
    while (next < methods.size() &&
           (tried[next] || (allowed & MethodFlag(methods[next].kind)) == 0))
      ++next;
    if (next == methods.size()) break;
    tried[next] = true;
    tried_names += (tried_names.empty() ? "" : ", ") + std::string(methods[next].name());
    rc = TryMethod(session, methods[next], clock, limits, abort);
  }
  if (tried_names.empty()) return Fail("服务器不接受已配置的认证方式");
  const std::string text = Format("认证失败(已尝试 %s)", tried_names);
  if (abort.prompt_error) return Fail(Error::Wrap(*abort.prompt_error, "%s: %w", text));
  return Fail(text);
}

}  // namespace vesk::sshclient
