#include "sshclient/userauth.hpp"

#include <libssh/libssh.h>

#include <optional>

namespace vesk::sshclient {
namespace {

int MethodFlag(AuthMethod::Kind kind) {
  switch (kind) {
    case AuthMethod::Kind::PublicKey:
      return SSH_AUTH_METHOD_PUBLICKEY;
    case AuthMethod::Kind::Password:
      return SSH_AUTH_METHOD_PASSWORD;
    case AuthMethod::Kind::KeyboardInteractive:
      return SSH_AUTH_METHOD_INTERACTIVE;
  }
  return 0;
}

// One keyboard-interactive exchange: the server may send several rounds of questions.
int RunKeyboardInteractive(ssh_session session, const AuthMethod& method,
                           std::optional<Error>& answerError) {
  int rc = ssh_userauth_kbdint(session, nullptr, nullptr);
  while (rc == SSH_AUTH_INFO) {
    std::vector<KbdQuestion> questions;
    const int n = ssh_userauth_kbdint_getnprompts(session);
    for (int i = 0; i < n; ++i) {
      char echo = 0;
      const char* text = ssh_userauth_kbdint_getprompt(session, static_cast<unsigned>(i), &echo);
      questions.push_back({text != nullptr ? text : "", echo != 0});
    }
    auto answers = method.answer(questions);
    if (!answers) {
      answerError = answers.error();
      return SSH_AUTH_DENIED;
    }
    for (int i = 0; i < n; ++i) {
      if (ssh_userauth_kbdint_setanswer(session, static_cast<unsigned>(i),
                                        (*answers)[static_cast<size_t>(i)].c_str()) < 0)
        return SSH_AUTH_ERROR;
    }
    rc = ssh_userauth_kbdint(session, nullptr, nullptr);
  }
  return rc;
}

int TryMethod(ssh_session session, const AuthMethod& method, std::optional<Error>& promptError) {
  switch (method.kind) {
    case AuthMethod::Kind::PublicKey:
      return ssh_userauth_publickey(session, nullptr, method.signer.get());
    case AuthMethod::Kind::Password: {
      auto password = method.password();
      if (!password) {
        promptError = password.error();
        return SSH_AUTH_DENIED;
      }
      return ssh_userauth_password(session, nullptr, password->c_str());
    }
    case AuthMethod::Kind::KeyboardInteractive:
      return RunKeyboardInteractive(session, method, promptError);
  }
  return SSH_AUTH_ERROR;
}

}  // namespace

Result<void> Authenticate(ssh_session session, const std::vector<AuthMethod>& methods) {
  // "none" both asks which methods may continue and lets an open server in.
  int rc = ssh_userauth_none(session, nullptr);
  std::vector<bool> tried(methods.size(), false);
  std::string triedNames;
  std::optional<Error> promptError;
  for (;;) {
    if (rc == SSH_AUTH_SUCCESS) return {};
    if (rc == SSH_AUTH_ERROR) return Fail(Error(ssh_get_error(session)));
    const int allowed = ssh_userauth_list(session, nullptr);
    size_t next = 0;
    while (next < methods.size() &&
           (tried[next] || (allowed & MethodFlag(methods[next].kind)) == 0))
      ++next;
    if (next == methods.size()) break;
    tried[next] = true;
    triedNames += (triedNames.empty() ? "" : ", ") + std::string(methods[next].name());
    rc = TryMethod(session, methods[next], promptError);
  }
  if (triedNames.empty()) return Fail("服务器不接受已配置的认证方式");
  const std::string text = Format("认证失败(已尝试 %s)", {triedNames});
  if (promptError) return Fail(Error::Wrap(*promptError, text + ": %w"));
  return Fail(text);
}

}  // namespace vesk::sshclient
