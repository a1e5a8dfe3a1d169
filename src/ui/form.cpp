/*
 * Builds the connection form, routes its keys and turns its rows into a record to save. Update
 * takes the page switch and save keys first, then hands the rest to the advanced page if it is
 * shown, and otherwise handles navigation before the focused input sees the key. A submission is
 * validated by build and leaves as a message. Stored secrets are not loaded into the rows: the
 * form carries only their references, which stay in use while the secret rows are empty.
 */
#include "ui/form.hpp"

#include <algorithm>
#include <charconv>

#include "base/utf8.hpp"
#include "secrets/backend.hpp"

namespace vesk::ui {
namespace {

// Labels and inputs share the row index. This catches a differing count, but not a differing
// order.
static_assert(fieldLabels.size() == formModel::kRowCount);

// Placeholders by row; the authentication row has no input to show one.
constexpr std::array<std::string_view, formModel::kRowCount> kPlaceholders = {
    "如 web-01",
    "如 生产环境(留空归入 默认)",
    "IP 或域名",
    "22",
    "如 root",
    "",
    "留空则不保存,连接时手动输入",
    "如 ~/.ssh/id_ed25519 或 C:\\Users\\me\\.ssh\\id_rsa",
    "私钥无口令则留空",
    "可选",
};
constexpr std::string_view kSecretKept = "已保存,留空保持不变";
constexpr int kInputWidth = 40;

// A decimal port from 1 to 65535; a leading plus sign and leading zeros are allowed.
std::optional<int> ParsePort(std::string_view text) {
  // An emptied port row is valid and means 22.
  if (text.empty()) return 22;
  if (text.front() == '+') {
    text.remove_prefix(1);
    // "+-1" must not reach from_chars as "-1".
    if (text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;
  }
  long long value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The end check refuses "22a", where from_chars stops after 22 without an error; ec covers text
  // without digits and numbers too large for value.
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  // Also turns down "-1", which from_chars reads without complaint.
  if (value < 1 || value > 65535) return std::nullopt;
  return static_cast<int>(value);
}

}  // namespace

formModel newFormModel(const std::optional<model::Connection>& conn) {
  formModel f;
  // The authentication row's slot is set up too, though it is never shown, so that a row number
  // can index inputs_ directly.
  for (int row = 0; row < formModel::kRowCount; ++row) {
    f.At(row).SetWidth(kInputWidth);
    f.At(row).SetPlaceholder(std::string(kPlaceholders[static_cast<size_t>(row)]));
  }
  f.At(formModel::kRowPassword).SetEchoMode(tui::EchoMode::kPassword, U'\u2022');
  f.At(formModel::kRowKeyPass).SetEchoMode(tui::EchoMode::kPassword, U'\u2022');

  if (!conn) {
    f.is_new_ = true;
    // Chosen when the form opens, since both the secret references and the jump host check depend
    // on it before anything is saved.
    f.conn_id_ = model::NewID();
    f.At(formModel::kRowPort).SetValue("22");
  } else {
    f.is_new_ = false;
    f.conn_id_ = conn->ID;
    f.opened_ = *conn;
    f.At(formModel::kRowName).SetValue(conn->Name);
    f.At(formModel::kRowGroup).SetValue(conn->Group);
    f.At(formModel::kRowHost).SetValue(conn->Host);
    f.At(formModel::kRowPort).SetValue(std::to_string(conn->Port));
    f.At(formModel::kRowUser).SetValue(conn->Username);
    f.At(formModel::kRowKeyPath).SetValue(conn->Auth.KeyPath);
    f.At(formModel::kRowNote).SetValue(conn->Note);
    // Only the placeholder tells that a secret exists; the row's value stays empty, which build
    // reads as "unchanged".
    if (!conn->Auth.PasswordRef.empty()) {
      f.At(formModel::kRowPassword).SetPlaceholder(std::string(kSecretKept));
    }
    if (!conn->Auth.KeyPassphraseRef.empty()) {
      f.At(formModel::kRowKeyPass).SetPlaceholder(std::string(kSecretKept));
    }
    const auto kind = std::find(authKinds.begin(), authKinds.end(), conn->Auth.Type);
    // A type the form does not offer is shown as the first kind, password.
    f.auth_idx_ = kind == authKinds.end() ? 0 : static_cast<int>(kind - authKinds.begin());
  }
  // Has to follow the assignment of opened_. For a new connection opened_ is a default record, so
  // the page starts without forwards.
  f.advanced_ = AdvancedPage(f.opened_);
  f.focus_ = formModel::kRowName;
  f.At(formModel::kRowName).Focus();
  return f;
}

// Call after newFormModel, which sets the ID that keeps the connection from being offered as its
// own jump host.
void formModel::SetSaved(std::shared_ptr<const store::Config> saved) {
  advanced_.SetSaved(std::move(saved), conn_id_);
}

// focus_ is left alone while the advanced page is up, so returning lands on the same row. Blurring
// one page and focusing the other keeps two inputs from having the cursor at once.
void formModel::ShowAdvanced(bool on) {
  on_advanced_ = on;
  if (focus_ != kRowAuth) {
    if (on) {
      At(focus_).Blur();
    } else {
      At(focus_).Focus();
    }
  }
  advanced_.Focus(on);
}

// Esc returns to the ten rows instead of cancelling the form, and Enter only moves on. Saving from
// this page works through Ctrl+S, which Update takes before calling this.
tui::Cmd formModel::AdvancedKey(const tui::Key& key, const tui::Msg& msg) {
  switch (key.type) {
    case tui::KeyType::kEsc:
      ShowAdvanced(false);
      return {};
    case tui::KeyType::kTab:
    case tui::KeyType::kDown:
    case tui::KeyType::kEnter:
      advanced_.MoveFocus(+1);
      return {};
    case tui::KeyType::kShiftTab:
    case tui::KeyType::kUp:
      advanced_.MoveFocus(-1);
      return {};
    case tui::KeyType::kCtrl:
      if (key.runes == U"n") {
        advanced_.AddForward();
        return {};
      }
      if (key.runes == U"x") {
        advanced_.RemoveForward();
        return {};
      }
      // Other Ctrl combinations go on to the page, where a focused forward input can use them for
      // editing.
      break;
    default:
      break;
  }
  // Reached only by keys passed to the page: moving the focus or adding and removing forwards
  // leaves the last error in view.
  err_.clear();
  return advanced_.Key(key, msg);
}

bool formModel::usesPassword() const {
  return authType() == model::kAuthPassword || authType() == model::kAuthKeyPassword;
}

bool formModel::usesKey() const {
  return authType() == model::kAuthKey || authType() == model::kAuthKeyPassword;
}

void formModel::moveFocus(int delta) {
  At(focus_).Blur();
  // The remainder of a negative number is negative in C++, hence the added kRowCount: from row 0
  // with delta -1, -1 % 10 is -1 and (-1 + 10) % 10 is 9, the note row.
  focus_ = ((focus_ + delta) % kRowCount + kRowCount) % kRowCount;
  if (focus_ != kRowAuth) At(focus_).Focus();
}

tui::Cmd formModel::Update(const tui::Msg& msg) {
  const auto* key = tui::As<tui::Key>(msg);
  if (key == nullptr) return {};
  // Checked ahead of the page split so that Ctrl+O and Ctrl+S act the same on both pages.
  if (key->type == tui::KeyType::kCtrl && key->runes == U"o") {
    ShowAdvanced(!on_advanced_);
    return {};
  }
  if (key->type == tui::KeyType::kCtrl && key->runes == U"s") return submit();
  if (on_advanced_) return AdvancedKey(*key, msg);
  // Matched by kind, so a held Alt does not matter here.
  switch (key->type) {
    case tui::KeyType::kEsc:
      return tui::Cmd::Send(cancelFormMsg{});
    case tui::KeyType::kTab:
    case tui::KeyType::kDown:
      moveFocus(+1);
      return {};
    case tui::KeyType::kShiftTab:
    case tui::KeyType::kUp:
      moveFocus(-1);
      return {};
    case tui::KeyType::kEnter:
      if (focus_ == kRowNote) return submit();
      moveFocus(+1);
      return {};
    default:
      break;
  }
  // This row's input is never focused, so keys that do not change the choice are dropped here.
  if (focus_ == kRowAuth) {
    AuthKey(*key);
    return {};
  }
  err_.clear();
  return At(focus_).Update(msg);
}

void formModel::AuthKey(const tui::Key& key) {
  // By name, so that a modifier or a capital letter does not count.
  const std::string name = key.Name();
  const int kinds = static_cast<int>(authKinds.size());
  if (name == "left" || name == "h") {
    // Adding kinds - 1 steps back without going below zero: from 0 with 4 kinds, 3 % 4 gives 3.
    auth_idx_ = (auth_idx_ + kinds - 1) % kinds;
  } else if (name == "right" || name == "l" || name == " ") {
    auth_idx_ = (auth_idx_ + 1) % kinds;
  }
}

// Checks run from top to bottom and the first failure is the one reported. Rows the chosen
// authentication kind does not use are still copied into the record, so switching the kind later
// finds them again.
Result<saveConnMsg> formModel::build() const {
  const auto text = [this](int row) { return input(row).Value(); };
  // Secrets are taken as typed; every other row without white space at either end.
  const auto trimmed = [&](int row) { return std::string(TrimUnicodeSpace(text(row))); };
  const std::string name = trimmed(kRowName);
  const std::string host = trimmed(kRowHost);
  const std::string port_text = trimmed(kRowPort);
  if (name.empty()) return Fail("名称不能为空");
  if (host.empty()) return Fail("主机不能为空");
  const auto port = ParsePort(port_text);
  if (!port) return Fail("端口必须是 1-65535 的数字");
  std::string group = trimmed(kRowGroup);
  if (group.empty()) group = "默认";
  const std::string key_path = trimmed(kRowKeyPath);
  if (usesKey() && key_path.empty()) return Fail("使用私钥认证时私钥路径不能为空");

  saveConnMsg out;
  out.password = text(kRowPassword);
  out.keyPass = text(kRowKeyPass);
  model::Connection& c = out.conn;
  c.ID = conn_id_;
  c.Name = name;
  c.Group = group;
  c.Host = host;
  c.Port = *port;
  c.Username = trimmed(kRowUser);
  c.Note = trimmed(kRowNote);
  // Needs c.ID, which the jump chain check starts from. On failure the half-filled record is
  // discarded with out.
  if (auto filled = advanced_.Fill(c); !filled) return Fail(filled.error());
  c.Auth.Type = std::string(authType());
  c.Auth.KeyPath = key_path;
  // An empty secret row keeps the stored secret in use; a typed one points at where it goes.
  c.Auth.PasswordRef = out.password.empty() ? opened_.Auth.PasswordRef : c.ID;
  c.Auth.KeyPassphraseRef =
      out.keyPass.empty() ? opened_.Auth.KeyPassphraseRef : secrets::KeyPassRef(c.ID);
  return out;
}

// A failed build leaves the rows as typed, ready for correction. After a successful one they still
// hold the secrets until WipeSecrets runs.
tui::Cmd formModel::submit() {
  auto built = build();
  if (!built) {
    err_ = built.error().Text();
    return {};
  }
  return tui::Cmd::Send(*built);
}

void formModel::WipeSecrets() {
  At(kRowPassword).Wipe();
  At(kRowKeyPass).Wipe();
}

}  // namespace vesk::ui
