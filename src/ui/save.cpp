#include "secrets/wipe.hpp"
#include "ui/app.hpp"

namespace vesk::ui {

void wipeSave(saveConnMsg& save) {
  secrets::Wipe(save.password);
  secrets::Wipe(save.keyPass);
}

void App::handleSave(const saveConnMsg& msg) {
  saveConnMsg save = msg;
  secrets::WipeOnExit wipePassword(save.password);
  secrets::WipeOnExit wipeKeyPass(save.keyPass);
  // The form is left whatever happens below, so its inputs need not keep the secrets.
  form_.wipeSecrets();

  if ((!save.password.empty() || !save.keyPass.empty()) && secrets_->Locked()) {
    dropPending();
    pending_ = save;
    unlock_ = newUnlockModel(!secrets_->HasStore());
    view_ = viewUnlock;
    return;
  }
  view_ = viewList;
  const std::string& id = save.conn.ID;
  if (!save.password.empty()) {
    if (const auto put = secrets_->Put(id, save.password); !put) {
      status_ = "密码保存失败(" + secrets_->Name() + "): " + put.error().text();
      return;
    }
  }
  if (!save.keyPass.empty()) {
    if (const auto put = secrets_->Put(secrets::KeyPassRef(id), save.keyPass); !put) {
      status_ = "私钥口令保存失败(" + secrets_->Name() + "): " + put.error().text();
      return;
    }
  }
  const auto saved = store_->Update(*cfg_, [&](store::Config& cfg) {
    // The form never carries the last-connected time; editing must not erase it from the file.
    if (const int at = cfg.Find(id); at >= 0 && !save.conn.LastConnectedAt) {
      save.conn.LastConnectedAt = cfg.Connections[static_cast<size_t>(at)].LastConnectedAt;
    }
    cfg.Upsert(save.conn);
  });
  status_ = saved ? "已保存 " + save.conn.Name : "保存失败: " + saved.error().text();
  list_.rebuild();
}

}  // namespace vesk::ui
