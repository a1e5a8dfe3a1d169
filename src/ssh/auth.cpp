#include "ssh/auth.hpp"

#include <libssh/libssh.h>

#include <utility>

#include "agent/keys.hpp"
#include "base/files.hpp"
#include "base/scrub.hpp"
#include "base/visible_text.hpp"
#include "platform/user.hpp"

namespace vesk::ssh {
namespace {

// Private keys are a few kilobytes; an RSA key of 16384 bits is about 13.
constexpr uint64_t kKeyFileLimit = uint64_t{1} << 20;

// An agent answers its key list at once; one that takes longer is stuck.
constexpr auto kAgentListLimit = std::chrono::seconds(5);

// Lexical clean: doubled separators collapse, "." and ".." elements are resolved.
std::string CleanPath(const std::string& path) {
  const bool rooted = path.starts_with('/');
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    std::string part = path.substr(start, end - start);
    start = end + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (!parts.empty() && parts.back() != "..") {
        parts.pop_back();
      } else if (!rooted) {
        parts.push_back(part);
      }
      continue;
    }
    parts.push_back(std::move(part));
  }
  std::string out = rooted ? "/" : "";
  for (size_t i = 0; i < parts.size(); ++i) out += (i ? "/" : "") + parts[i];
  return out.empty() ? "." : out;
}

// Tells libssh no passphrase is at hand, noting that one was wanted; without a callback the
// PEM reader would ask on the terminal itself.
int NotePassphraseWanted(const char*, char*, size_t, int, int, void* userdata) {
  *static_cast<bool*>(userdata) = true;
  return -1;
}

Result<Signer> ImportKey(const std::string& text, const char* passphrase, bool* wanted) {
  ssh_key key = nullptr;
  if (ssh_pki_import_privkey_base64(text.c_str(), passphrase, NotePassphraseWanted, wanted, &key) !=
      SSH_OK)
    return Fail(passphrase == nullptr ? "不是可识别的 OpenSSH 或 PEM 私钥"
                                      : "无法用该口令解密私钥");
  return Signer(key, ssh_key_free);
}

}  // namespace

const char* AuthMethod::Name() const {
  if (std::holds_alternative<PasswordAuth>(way)) return "password";
  if (std::holds_alternative<KbdAuth>(way)) return "keyboard-interactive";
  return "publickey";
}

std::string expandHome(const std::string& path) {
  if (path != "~" && !path.starts_with("~/") && !path.starts_with("~\\")) return path;
  auto home = platform::HomeDir();
  if (!home) return path;
  if (path == "~") return *home;
  return CleanPath(JoinPath(*home, path.substr(2)));
}

Result<Signer> loadSigner(const std::string& path, const PassphraseSource& passphrase) {
  const std::string expanded = expandHome(path);
  auto text = ReadFile(expanded, kKeyFileLimit);
  if (!text) return Fail(Error::Wrap(text.error(), "读取私钥失败(%s): %w", expanded));
  ScrubOnExit scrub_text(*text);
  bool wanted = false;
  auto signer = ImportKey(*text, nullptr, &wanted);
  if (signer) return signer;
  if (!wanted) return Fail(Error::Wrap(signer.error(), "解析私钥失败(%s): %w", expanded));
  auto secret = passphrase();
  if (!secret) return Fail(secret.error());
  ScrubOnExit scrub_secret(*secret);
  signer = ImportKey(*text, secret->c_str(), &wanted);
  if (!signer) return Fail(Error::Wrap(signer.error(), "解析私钥失败(口令错误?): %w"));
  return signer;
}

std::optional<std::string> storedSecret(secrets::Backend* store, const std::string& ref) {
  if (store == nullptr || ref.empty()) return std::nullopt;
  auto secret = store->Get(ref);
  if (!secret) return std::nullopt;
  return std::move(*secret);
}

Result<std::vector<AuthMethod>> authMethods(console::Prompter& prompter, secrets::Backend* store,
                                            const model::Connection& conn) {
  std::vector<AuthMethod> methods;
  if (conn.UsesKey()) {
    auto signer = loadSigner(conn.Auth.KeyPath, [&]() -> Result<std::string> {
      if (auto stored = storedSecret(store, conn.Auth.KeyPassphraseRef)) return *stored;
      return prompter.Secret("私钥口令: ");
    });
    if (!signer) return Fail(signer.error());
    methods.push_back({KeyAuth{*signer}});
  }
  if (conn.Auth.Type == model::kAuthAgent) {
    auto login = agent::OpenAgentLogin(expandHome(conn.Auth.KeyPath), kAgentListLimit);
    if (!login) return Fail(login.error());
    methods.push_back({AgentAuth{std::make_shared<agent::AgentLogin>(std::move(*login))}});
  }
  if (conn.Auth.Type == model::kAuthPassword || conn.Auth.Type == model::kAuthKeyPassword ||
      conn.Auth.Type == model::kAuthAgent) {
    const bool after_partial = conn.Auth.Type == model::kAuthAgent;
    auto stored = storedSecret(store, conn.Auth.PasswordRef);
    PasswordAuth password;
    KbdAuth kbd;
    if (stored) {
      password.password = [pw = *stored]() -> Result<std::string> { return pw; };
    } else {
      password.password = [&prompter, prompt = Format("%s@%s 的密码: ", conn.Username, conn.Host)] {
        return prompter.Secret(prompt);
      };
    }
    kbd.answer = [&prompter, stored](const KbdRound& round) -> Result<std::vector<std::string>> {
      std::vector<std::string> answers;
      // Everything of the server's is shown indented under a line that says whose it is.
      std::string header = "服务器:\n";
      for (const std::string* text : {&round.name, &round.instruction}) {
        if (!text->empty()) header += IndentedServerText(*text) + "\n";
      }
      const auto asked = [&](const KbdQuestion& q) {
        return std::exchange(header, "") + IndentedServerText(q.text);
      };
      for (const auto& q : round.questions) {
        auto answer = q.echo   ? prompter.Line(asked(q))
                      : stored ? Result<std::string>(*stored)
                               : prompter.Secret(asked(q));
        if (!answer) return Fail(answer.error());
        answers.push_back(std::move(*answer));
      }
      // A round that asks nothing the user types may still carry a notice.
      if (!header.empty() && (!round.name.empty() || !round.instruction.empty())) {
        prompter.Tell(header);
      }
      return answers;
    };
    methods.push_back({std::move(password), after_partial});
    methods.push_back({std::move(kbd), after_partial});
  }
  if (methods.empty()) return Fail("未配置可用的认证方式");
  return methods;
}

}  // namespace vesk::ssh
