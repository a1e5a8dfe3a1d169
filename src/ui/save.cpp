#include "secrets/wipe.hpp"
#include "ui/app.hpp"

namespace vesk::ui {

void WipeSave(saveConnMsg& save) {
  secrets::Wipe(save.password);
  secrets::Wipe(save.keyPass);
}

void App::handleSave(const saveConnMsg& msg) {
  saveConnMsg save = msg;
  secrets::WipeOnExit wipe_password(save.password);
  secrets::WipeOnExit wipe_key_pass(save.keyPass);
  // The form is left whatever happens below, so its inputs need not keep the secrets.
  form_.WipeSecrets();

  if ((!save.password.empty() || !save.keyPass.empty()) && secrets_->Locked()) {
    DropPending();
    pending_ = save;
    unlock_ = newUnlockModel(!secrets_->HasStore());
    view_ = view::viewUnlock;
    return;
  }
  view_ = view::viewList;
  // A set-up just before this save may have kept an unusable secrets file aside; where it went
  // follows the save's own outcome.
  const std::string notice = secrets_->TakeUnlockNotice();
  status_ = StoreSave(save);
  if (!notice.empty()) status_ += ";" + notice;
}

std::string App::StoreSave(saveConnMsg& save) {
  const std::string& id = save.conn.ID;
  if (!save.password.empty()) {
    if (const auto put = secrets_->Put(id, save.password); !put) {
      return "密码保存失败(" + secrets_->Name() + "): " + put.error().Text();
    }
  }
  if (!save.keyPass.empty()) {
    if (const auto put = secrets_->Put(secrets::KeyPassRef(id), save.keyPass); !put) {
      return "私钥口令保存失败(" + secrets_->Name() + "): " + put.error().Text();
    }
  }
  const auto saved = store_->Update(*cfg_, [&](store::Config& cfg) {
    // The form never carries the last-connected time; editing must not erase it from the file.
    if (const int at = cfg.Find(id); at >= 0 && !save.conn.LastConnectedAt) {
      save.conn.LastConnectedAt = cfg.Connections[static_cast<size_t>(at)].LastConnectedAt;
    }
    cfg.Upsert(save.conn);
  });
  list_.rebuild();
  return saved ? "已保存 " + save.conn.Name : "保存失败: " + saved.error().Text();
}

}  // namespace vesk::ui
