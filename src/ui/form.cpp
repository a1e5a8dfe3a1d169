#include "ui/form.hpp"

#include <algorithm>
#include <charconv>

#include "secrets/backend.hpp"
#include "ui/text_util.hpp"

namespace vesk::ui {
namespace {

static_assert(fieldLabels.size() == formModel::rowCount);

// Placeholders by row; the authentication row has no input to show one.
constexpr std::array<std::string_view, formModel::rowCount> kPlaceholders = {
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
std::optional<int> parsePort(std::string_view text) {
  if (text.empty()) return 22;
  if (text.front() == '+') {
    text.remove_prefix(1);
    // "+-1" must not reach from_chars as "-1".
    if (text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;
  }
  long long value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  if (value < 1 || value > 65535) return std::nullopt;
  return static_cast<int>(value);
}

}  // namespace

formModel newFormModel(const std::optional<model::Connection>& conn) {
  formModel f;
  for (int row = 0; row < formModel::rowCount; ++row) {
    f.at(row).SetWidth(kInputWidth);
    f.at(row).SetPlaceholder(std::string(kPlaceholders[static_cast<size_t>(row)]));
  }
  f.at(formModel::rowPassword).SetEchoMode(tui::EchoMode::Password, U'\u2022');
  f.at(formModel::rowKeyPass).SetEchoMode(tui::EchoMode::Password, U'\u2022');

  if (!conn) {
    f.isNew_ = true;
    f.connID_ = model::NewID();
    f.at(formModel::rowPort).SetValue("22");
  } else {
    f.isNew_ = false;
    f.connID_ = conn->ID;
    f.existing_ = conn->Auth;
    f.at(formModel::rowName).SetValue(conn->Name);
    f.at(formModel::rowGroup).SetValue(conn->Group);
    f.at(formModel::rowHost).SetValue(conn->Host);
    f.at(formModel::rowPort).SetValue(std::to_string(conn->Port));
    f.at(formModel::rowUser).SetValue(conn->Username);
    f.at(formModel::rowKeyPath).SetValue(conn->Auth.KeyPath);
    f.at(formModel::rowNote).SetValue(conn->Note);
    if (!conn->Auth.PasswordRef.empty()) {
      f.at(formModel::rowPassword).SetPlaceholder(std::string(kSecretKept));
    }
    if (!conn->Auth.KeyPassphraseRef.empty()) {
      f.at(formModel::rowKeyPass).SetPlaceholder(std::string(kSecretKept));
    }
    const auto kind = std::find(authKinds.begin(), authKinds.end(), conn->Auth.Type);
    f.authIdx_ = kind == authKinds.end() ? 0 : static_cast<int>(kind - authKinds.begin());
  }
  f.focus_ = formModel::rowName;
  f.at(formModel::rowName).Focus();
  return f;
}

bool formModel::usesPassword() const {
  return authType() == model::kAuthPassword || authType() == model::kAuthKeyPassword;
}

bool formModel::usesKey() const {
  return authType() == model::kAuthKey || authType() == model::kAuthKeyPassword;
}

void formModel::moveFocus(int delta) {
  at(focus_).Blur();
  focus_ = ((focus_ + delta) % rowCount + rowCount) % rowCount;
  if (focus_ != rowAuth) at(focus_).Focus();
}

tui::Cmd formModel::Update(const tui::Msg& msg) {
  const auto* key = tui::As<tui::Key>(msg);
  if (key == nullptr) return {};
  // Matched by kind, so a held Alt does not matter here.
  switch (key->type) {
    case tui::KeyType::Esc:
      return tui::Cmd::Send(cancelFormMsg{});
    case tui::KeyType::Tab:
    case tui::KeyType::Down:
      moveFocus(+1);
      return {};
    case tui::KeyType::ShiftTab:
    case tui::KeyType::Up:
      moveFocus(-1);
      return {};
    case tui::KeyType::Enter:
      if (focus_ == rowNote) return submit();
      moveFocus(+1);
      return {};
    case tui::KeyType::Ctrl:
      if (key->runes == U"s") return submit();
      break;
    default:
      break;
  }
  if (focus_ == rowAuth) {
    authKey(*key);
    return {};
  }
  err_.clear();
  return at(focus_).Update(msg);
}

void formModel::authKey(const tui::Key& key) {
  // By name, so that a modifier or a capital letter does not count.
  const std::string name = key.Name();
  const int kinds = static_cast<int>(authKinds.size());
  if (name == "left" || name == "h") {
    authIdx_ = (authIdx_ + kinds - 1) % kinds;
  } else if (name == "right" || name == "l" || name == " ") {
    authIdx_ = (authIdx_ + 1) % kinds;
  }
}

Result<saveConnMsg> formModel::build() const {
  const auto text = [this](int row) { return input(row).Value(); };
  const std::string name = trimSpace(text(rowName));
  const std::string host = trimSpace(text(rowHost));
  const std::string portText = trimSpace(text(rowPort));
  if (name.empty()) return Fail("名称不能为空");
  if (host.empty()) return Fail("主机不能为空");
  const auto port = parsePort(portText);
  if (!port) return Fail("端口必须是 1-65535 的数字");
  std::string group = trimSpace(text(rowGroup));
  if (group.empty()) group = "默认";
  const std::string keyPath = trimSpace(text(rowKeyPath));
  if (usesKey() && keyPath.empty()) return Fail("使用私钥认证时私钥路径不能为空");

  saveConnMsg out;
  out.password = text(rowPassword);
  out.keyPass = text(rowKeyPass);
  model::Connection& c = out.conn;
  c.ID = connID_;
  c.Name = name;
  c.Group = group;
  c.Host = host;
  c.Port = *port;
  c.Username = trimSpace(text(rowUser));
  c.Note = trimSpace(text(rowNote));
  c.Auth.Type = std::string(authType());
  c.Auth.KeyPath = keyPath;
  // An empty secret row keeps the stored secret in use; a typed one points at where it goes.
  c.Auth.PasswordRef = out.password.empty() ? existing_.PasswordRef : c.ID;
  c.Auth.KeyPassphraseRef =
      out.keyPass.empty() ? existing_.KeyPassphraseRef : secrets::KeyPassRef(c.ID);
  return out;
}

tui::Cmd formModel::submit() {
  auto built = build();
  if (!built) {
    err_ = built.error().text();
    return {};
  }
  return tui::Cmd::Send(*built);
}

void formModel::wipeSecrets() {
  at(rowPassword).Wipe();
  at(rowKeyPass).Wipe();
}

}  // namespace vesk::ui
