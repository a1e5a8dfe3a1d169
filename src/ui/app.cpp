#include "ui/app.hpp"

#include <algorithm>
#include <utility>

#include "model/connection.hpp"
#include "platform/process.hpp"
#include "ui/styles.hpp"

namespace vesk::ui {
namespace {

constexpr std::string_view kListHelp =
    "Enter 连接  a 新增  c 快速连接  e 编辑  d 删除  / 过滤  空格 折叠  r 重连  q 退出";
constexpr std::string_view kFilterHelp = "输入过滤关键字  Enter 确认  Esc 清除";
// The title line and the empty line above the list's rows.
constexpr int kListHead = 2;

int LineBreaks(std::string_view text) {
  return static_cast<int>(std::ranges::count(text, '\n'));
}

}  // namespace

// list_ is built from the member cfg_, not from the moved-from parameter, which works because cfg_
// is declared before list_ and so initialised first.
App::App(std::shared_ptr<store::Settings> store, std::shared_ptr<const store::Config> cfg,
         std::shared_ptr<secrets::Backend> secrets)
    : store_(std::move(store)),
      secrets_(std::move(secrets)),
      cfg_(std::move(cfg)),
      list_(newListModel(cfg_)) {}

App NewApp(std::shared_ptr<store::Settings> store, std::shared_ptr<const store::Config> cfg,
           std::shared_ptr<secrets::Backend> secrets) {
  return App(std::move(store), std::move(cfg), std::move(secrets));
}

tui::Cmd App::Update(const tui::Msg& msg) {
  tui::Cmd cmd;
  if (busy_) {
    cmd = WhileBusy(msg);
  } else if (std::optional<tui::Cmd> routed = Route(msg)) {
    cmd = std::move(*routed);
  } else {
    cmd = ScreenUpdate(msg);
  }
  // Run after every message, since a new size, status text, filter or screen can change the
  // footer's height and with it the rows left for the list.
  FitList();
  return cmd;
}

tui::Cmd App::WhileBusy(const tui::Msg& msg) {
  if (const auto* size = tui::As<tui::WindowSize>(msg)) {
    width_ = size->cols;
    height_ = size->rows;
  } else if (const auto* done = tui::As<UnlockDoneMsg>(msg)) {
    return Unlocked(*done);
  } else if (const auto* done = tui::As<StoreDoneMsg>(msg)) {
    Stored(*done);
  } else if (const auto* key = tui::As<tui::Key>(msg);
             key != nullptr && key->type == tui::KeyType::kEsc && view_ == view::viewUnlock) {
    CancelUnlock();
    unlock_given_up_ = true;
  }
  return {};
}

std::optional<tui::Cmd> App::Route(const tui::Msg& msg) {
  tui::Cmd cmd;
  if (const auto* size = tui::As<tui::WindowSize>(msg)) {
    width_ = size->cols;
    height_ = size->rows;
  } else if (const auto* m = tui::As<connectMsg>(msg)) {
    cmd = startConnect({m->conn.Name, true, m->conn.ID, ""});
  } else if (const auto* m = tui::As<quickConnectMsg>(msg)) {
    // Parsed only to refuse a malformed target here; the child parses it again.
    if (const auto parsed = model::ParseTarget(m->spec); !parsed) {
      quick_.SetErr(parsed.error().Text());
    } else {
      cmd = startConnect({m->spec, false, "", m->spec});
    }
  } else if (tui::As<newConnMsg>(msg) != nullptr) {
    form_ = newFormModel(std::nullopt);
    form_.SetSaved(cfg_);
    view_ = view::viewForm;
  } else if (const auto* m = tui::As<editConnMsg>(msg)) {
    form_ = newFormModel(m->conn);
    form_.SetSaved(cfg_);
    view_ = view::viewForm;
  } else if (const auto* m = tui::As<deleteConnMsg>(msg)) {
    confirm_ = confirmModel(m->conn);
    view_ = view::viewConfirm;
  } else if (const auto* m = tui::As<confirmDeleteMsg>(msg)) {
    if (m->ok) cmd = DeleteConnection(m->conn);
    view_ = view::viewList;
  } else if (tui::As<cancelFormMsg>(msg) != nullptr) {
    form_.WipeSecrets();
    view_ = view::viewList;
  } else if (tui::As<newQuickMsg>(msg) != nullptr) {
    quick_ = newQuickModel();
    view_ = view::viewQuick;
  } else if (tui::As<cancelQuickMsg>(msg) != nullptr) {
    view_ = view::viewList;
  } else if (const auto* m = tui::As<saveConnMsg>(msg)) {
    cmd = handleSave(*m);
  } else if (const auto* m = tui::As<unlockSubmitMsg>(msg)) {
    cmd = UnlockStore(m->password);
  } else if (tui::As<unlockCancelMsg>(msg) != nullptr) {
    CancelUnlock();
  } else if (const auto* m = tui::As<sessionEndMsg>(msg)) {
    SessionEnded(*m);
  } else if (tui::As<NewImportMsg>(msg) != nullptr) {
    cmd = OpenImport();
  } else if (const auto* m = tui::As<ImportLoadedMsg>(msg)) {
    if (import_) import_->Loaded(*m);
  } else if (const auto* m = tui::As<ImportChosenMsg>(msg)) {
    import_.reset();
    cmd = SaveImported(*m);
  } else if (tui::As<ImportCancelMsg>(msg) != nullptr) {
    import_.reset();
  } else {
    return std::nullopt;
  }
  return cmd;
}

tui::Cmd App::ScreenUpdate(const tui::Msg& msg) {
  if (HelpKey(msg)) return {};
  if (import_) return import_->Update(msg);
  switch (view_) {
    case view::viewList: {
      const auto* key = tui::As<tui::Key>(msg);
      if (!list_.filtering() && last_ && key != nullptr && key->Name() == "r") {
        return startConnect(*last_);
      }
      return list_.Update(msg);
    }
    case view::viewForm:
      return form_.Update(msg);
    case view::viewConfirm:
      return confirm_.Update(msg);
    case view::viewUnlock:
      return unlock_.Update(msg);
    case view::viewQuick:
      return quick_.Update(msg);
  }
  return {};
}

tui::Cmd App::startConnect(const lastTarget& target) {
  // `target` may refer to the value inside last_, which is assigned below, so the function works
  // on its own copy.
  const lastTarget copy = target;
  const auto exe = platform::ExecutablePath();
  if (!exe) {
    status_ = "定位程序路径失败: " + exe.error().Text();
    return {};
  }
  // Set only once the program's path is known, so a failure above keeps the earlier target for
  // "r".
  last_ = copy;
  status_.clear();
  std::vector<std::string> argv{*exe};
  if (copy.saved) {
    argv.insert(argv.end(), {"connect", copy.id});
  } else {
    argv.insert(argv.end(), {"quick", copy.spec});
  }
  // The name is captured by value because the callback runs after this function has returned.
  return tui::Cmd::Exec(std::move(argv), [name = copy.name](const std::optional<Error>& err) {
    return tui::MakeMsg(sessionEndMsg{name, err});
  });
}

void App::SessionEnded(const sessionEndMsg& msg) {
  status_ = msg.err ? "连接 " + msg.name + " 异常退出(" + msg.err->Text() + "),按 r 重连"
                    : "与 " + msg.name + " 的会话已结束";
  // The child records the last-connected time in the file; a file that no longer loads keeps
  // the configuration we have.
  if (auto loaded = store_->Load()) {
    // A new object replaces the old one instead of changing it, so other holders of the old
    // configuration are not disturbed. The list needs the new pointer as well.
    cfg_ = std::make_shared<store::Config>(std::move(*loaded));
    list_.SetConfig(cfg_);
  }
}

tui::Cmd App::DeleteConnection(const model::Connection& conn) {
  busy_ = true;
  status_ = "正在删除 " + conn.Name + " ...";
  // The worker changes its own copy of the configuration, hence `mutable`, while the screen goes
  // on drawing from cfg_. The copy returns in the StoreDoneMsg, whether or not the save succeeded,
  // and Stored puts it in place.
  return tui::Cmd::Of([secrets = secrets_, settings = store_, cfg = *cfg_, conn]() mutable {
    // A secret that cannot be deleted (a locked file, say) stays behind; the entry goes anyway.
    if (!conn.Auth.PasswordRef.empty()) (void)secrets->Delete(conn.Auth.PasswordRef);
    if (!conn.Auth.KeyPassphraseRef.empty()) (void)secrets->Delete(conn.Auth.KeyPassphraseRef);
    const auto saved = settings->Update(cfg, [&](store::Config& c) { c.Delete(conn.ID); });
    return tui::MakeMsg(StoreDoneMsg{
        saved ? "已删除 " + conn.Name : "保存失败: " + saved.error().Text(),
        std::make_shared<const store::Config>(std::move(cfg))});
  });
}

void App::Stored(const StoreDoneMsg& done) {
  busy_ = false;
  status_ = done.status;
  cfg_ = done.cfg;
  list_.SetConfig(cfg_);
}

tui::Cmd App::UnlockStore(const std::string& password) {
  busy_ = true;
  status_ = unlock_.setup() ? "正在设置主密码 ..." : "正在解锁 ...";
  // The copy in the submit message wipes itself wherever the worker's function is dropped.
  return tui::Cmd::Of([secrets = secrets_, submit = unlockSubmitMsg{password}] {
    auto unlocked = secrets->Unlock(submit.password);
    return tui::MakeMsg(
        UnlockDoneMsg{unlocked ? std::nullopt : std::optional<Error>(unlocked.error())});
  });
}

tui::Cmd App::Unlocked(const UnlockDoneMsg& done) {
  busy_ = false;
  // The exchange also clears the flag, so that the next unlock is judged afresh.
  if (std::exchange(unlock_given_up_, false)) {
    // The save went with the Esc, but the store may be open now.
    if (std::string notice = secrets_->TakeUnlockNotice(); !notice.empty()) {
      // Appended, because status_ still holds the cancellation text that CancelUnlock set.
      status_ += ";" + notice;
    }
    return {};
  }
  status_.clear();
  if (done.err) {
    // The screen and pending_ stay as they are, so another attempt with the right password still
    // resumes the parked save.
    unlock_.SetErr(done.err->Text());
    return {};
  }
  unlock_.Wipe();
  if (!pending_) {
    view_ = view::viewList;
    if (std::string notice = secrets_->TakeUnlockNotice(); !notice.empty()) status_ = notice;
    return {};
  }
  // With a save parked, its outcome carries the store's notice (see handleSave).
  saveConnMsg resume = *pending_;
  // The copy must be taken before this call, which wipes the parked secrets. The copy then travels
  // as an ordinary saveConnMsg and reaches handleSave through Route.
  DropPending();
  return tui::Cmd::Send(resume);
}

void App::CancelUnlock() {
  DropPending();
  unlock_.Wipe();
  view_ = view::viewList;
  status_ = "已取消:未输入主密码,连接与密码均未保存";
}

void App::DropPending() {
  pending_.reset();  // its destructor wipes the typed secrets
}

std::string App::Footer(int width) const {
  std::string out;
  std::string_view help;
  if (view_ == view::viewList && !import_ && !help_) {
    if (list_.filtering() || !list_.filter().empty()) {
      out += "\n 过滤: " + list_.filter() + (list_.filtering() ? "▌" : "") + "\n";
    }
    help = list_.filtering() ? kFilterHelp : kListHelp;
  }
  if (!status_.empty()) out += "\n" + dimStyle.Render(" " + status_);
  if (!help.empty()) out += "\n\n" + helpBarStyle.Render(padRight(help, width - 2));
  return out;
}

std::string App::View() const {
  const int w = width_ >= 1 ? width_ : 80;
  // The screen's own lines: what the footer below leaves of the terminal.
  const auto room = [&] { return height_ > 0 ? std::max(1, height_ - LineBreaks(Footer(w))) : 0; };
  if (help_) return help_->View(w, room()) + Footer(w);
  if (import_) return import_->View(w, room()) + Footer(w);
  std::string body;
  switch (view_) {
    case view::viewList:
      body = list_.View(w);
      break;
    case view::viewForm:
      body = form_.View(room());
      break;
    case view::viewConfirm:
      body = confirm_.View();
      break;
    case view::viewUnlock:
      body = unlock_.View();
      break;
    case view::viewQuick:
      body = quick_.View();
      break;
  }
  return body + Footer(w);
}

void App::FitList() {
  if (import_) import_->SetHeight(height_);
  if (height_ <= 0) {
    list_.SetViewport(0);
    return;
  }
  // The list's text ends with a line break, so the footer's first line is the one after the
  // last row; every further line break in it takes one more screen line.
  const int footer_lines = 1 + LineBreaks(Footer(std::max(width_, 1)));
  list_.SetViewport(std::max(1, height_ - kListHead - footer_lines));
}

}  // namespace vesk::ui
