#include "runner/session_loop.hpp"

#include <future>

#include "base/files.hpp"
#include "base/scrub.hpp"
#include "base/visible_text.hpp"
#include "console/print.hpp"
#include "ssh/auth.hpp"
#include "ssh/channel_loop.hpp"
#include "ssh/client.hpp"
#include "tunnel/chain.hpp"

namespace vesk::runner {
namespace {

// Error texts carry what servers sent (a disconnect reason, for one), so they are printed
// with their control characters made visible.
void ReportError(std::string_view label, const Error& err) {
  console::PrintErr(std::string(label) + VisibleText(err.Text()) + "\n");
}

// Whether a stored secret of the connection may lie behind the master password: the store
// says so for one of its references. Asking the store itself covers a secret that another store
// holds, so that the user is not asked for a password the secret does not need.
bool BehindMasterPassword(secrets::Backend& secrets, const model::Connection& conn) {
  for (const std::string* ref : {&conn.Auth.PasswordRef, &conn.Auth.KeyPassphraseRef}) {
    if (ref->empty()) continue;
    auto secret = secrets.Get(*ref);
    if (secret) Scrub(*secret);
    if (!secret && secret.error().Is(ErrorKind::kSecretLocked)) return true;
  }
  return false;
}

}  // namespace

bool isNormalEnd(const Result<void>& end) {
  if (end) return true;
  const Error& err = end.error();
  return err.Is(ErrorKind::kEndOfInput) || err.Is(ErrorKind::kClosed) ||
         err.Is(ErrorKind::kExitError) || err.Is(ErrorKind::kExitMissing);
}

void unlockSecrets(secrets::Backend& secrets, console::Prompter& prompter,
                   const model::Connection& conn) {
  if (!BehindMasterPassword(secrets, conn)) return;
  Result<std::string> master = prompter.Secret("主密码(用于取出已保存的密码,留空则改为手动输入): ");
  if (!master || master->empty()) return;
  auto ok = secrets.Unlock(*master);
  if (!ok) {
    // The store's refusal of the password already says "主密码不正确"; only other causes need
    // the label.
    const Error& err = ok.error();
    ReportError(err.Is(ErrorKind::kWrongPassword) ? "" : "主密码不正确: ", err);
  } else if (const std::string notice = secrets.TakeUnlockNotice(); !notice.empty()) {
    console::PrintErr(notice + "\n");
  }
}

Result<void> connectOnce(console::Prompter& prompter, secrets::Backend* secrets,
                         const std::string& known_hosts_path,
                         const std::function<void()>& onConnected, const model::Connection& conn,
                         const SessionSettings& settings,
                         const std::vector<model::Connection>& hops) {
  // A malformed forward fails before anything is asked or dialed.
  SessionWants wants;
  wants.forward_only = conn.forward_only;
  wants.agent_forward = conn.agent_forward;
  wants.agent_key_path = ssh::expandHome(conn.Auth.KeyPath);
  for (const std::string& entry : conn.forwards) {
    auto forward = model::ParseForward(entry);
    if (!forward) return Fail(forward.error());
    wants.forwards.push_back(std::move(*forward));
  }
  if (!hops.empty()) {
    // The chain goes before the loop it is in.
    ssh::ChannelLoop loop;
    auto chain = tunnel::Chain::Connect(hops, conn, {prompter, secrets, known_hosts_path}, loop);
    if (!chain) return Fail(chain.error());
    if (onConnected) onConnected();
    SessionRoute route{&loop, {}};
    for (const tunnel::Chain::Hop& hop : (*chain)->Hops()) {
      route.hops.push_back({hop.client.get(), tunnel::HopLabel(hop.conn)});
    }
    return RunSession((*chain)->Target(), settings, route, wants);
  }
  Result<std::unique_ptr<ssh::Client>> client =
      ssh::Dial(prompter, known_hosts_path, secrets, conn);
  if (!client) return Fail(client.error());
  if (onConnected) onConnected();
  // The session is closed inside; the connection closes when the client goes away.
  return RunSession(**client, settings, {}, wants);
}

int sessionLoop(const SessionPlace& place, model::Connection conn) {
  console::LineReader in(0);
  std::unique_ptr<console::TerminalPrompter> prompter = console::NewTerminalPrompter(in);
  std::unique_ptr<secrets::Backend> secrets = secrets::Default(place.dir);
  // Asked at most once for the whole chain: the first connection on it with stored secrets
  // behind the master password stands for all.
  const model::Connection* keyed = &conn;
  for (const model::Connection& hop : place.hops) {
    if (BehindMasterPassword(*secrets, hop)) {
      keyed = &hop;
      break;
    }
  }
  unlockSecrets(*secrets, *prompter, *keyed);
  const std::string known_hosts = JoinPath(place.dir, "known_hosts");
  // A hand-edited settings file may put anything into a name or a host.
  if (place.hops.empty()) {
    console::PrintOut(Format("正在连接 %s (%s) ...\n", VisibleText(conn.Name), VisibleText(conn.Address())));
  } else {
    std::string via;
    for (const model::Connection& hop : place.hops) {
      via += (via.empty() ? "" : " → ") + tunnel::HopLabel(hop);
    }
    console::PrintOut(Format("正在连接 %s, 经由 %s ...\n", tunnel::HopLabel(conn), via));
  }

  // At many connections the write takes a while, so it runs beside the session, not before it.
  bool recorded = false;
  std::future<Result<void>> recording;
  const std::function<void()> onConnected = [&] {
    if (recorded || !place.record_connected) return;
    recorded = true;
    recording = std::async(std::launch::async, place.record_connected);
  };
  const auto report_recording = [&] {
    if (!recording.valid()) return;
    if (auto saved = recording.get(); !saved) {
      ReportError("\n更新最近连接时间失败: ", saved.error());
    }
  };
  for (;;) {
    const Result<void> end = connectOnce(*prompter, secrets.get(), known_hosts, onConnected, conn,
                                         place.session, place.hops);
    report_recording();
    if (isNormalEnd(end)) {
      console::PrintOut("\n会话已结束\n");
      return 0;
    }
    ReportError("\n连接中断: ", end.error());
    if (!prompter->Confirm("是否重新连接?")) return 1;
    console::PrintOut(Format("正在重新连接 %s ...\n", VisibleText(conn.Address())));
  }
}

}  // namespace vesk::runner
