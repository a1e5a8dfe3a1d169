#include "ui/app.hpp"

namespace vesk::ui {
namespace {

StoreDoneMsg Done(std::string status, store::Config cfg) {
  return {std::move(status), std::make_shared<const store::Config>(std::move(cfg))};
}

// The secrets, then the connection, onto `cfg` (a copy of the manager's); runs on a worker.
StoreDoneMsg StoreSave(secrets::Backend& secrets, const store::Settings& settings,
                       store::Config cfg, saveConnMsg& save) {
  const std::string& id = save.conn.ID;
  if (!save.password.empty()) {
    if (const auto put = secrets.Put(id, save.password); !put) {
      return Done("密码保存失败(" + secrets.Name() + "): " + put.error().Text(), std::move(cfg));
    }
  }
  if (!save.keyPass.empty()) {
    if (const auto put = secrets.Put(secrets::KeyPassRef(id), save.keyPass); !put) {
      return Done("私钥口令保存失败(" + secrets.Name() + "): " + put.error().Text(),
                  std::move(cfg));
    }
  }
  const auto saved =
      settings.Update(cfg, [&](store::Config& latest) { latest.UpsertEdited(save.conn); });
  return Done(saved ? "已保存 " + save.conn.Name : "保存失败: " + saved.error().Text(),
              std::move(cfg));
}

}  // namespace

tui::Cmd App::handleSave(const saveConnMsg& msg) {
  // The form is left whatever happens below, so its inputs need not keep the secrets.
  form_.WipeSecrets();

  if ((!msg.password.empty() || !msg.keyPass.empty()) && secrets_->Locked()) {
    DropPending();
    pending_ = msg;
    unlock_ = newUnlockModel(!secrets_->HasStore());
    view_ = view::viewUnlock;
    return {};
  }
  view_ = view::viewList;
  busy_ = true;
  status_ = "正在保存 " + msg.conn.Name + " ...";
  // A set-up just before this save may have kept an unusable secrets file aside; where it went
  // follows the save's own outcome.
  return tui::Cmd::Of([secrets = secrets_, settings = store_, cfg = *cfg_, save = msg,
                       notice = secrets_->TakeUnlockNotice()]() mutable {
    StoreDoneMsg done = StoreSave(*secrets, *settings, std::move(cfg), save);
    if (!notice.empty()) done.status += ";" + notice;
    return tui::MakeMsg(std::move(done));
  });
}

}  // namespace vesk::ui
