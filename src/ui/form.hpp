#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.hpp"
#include "model/connection.hpp"
#include "tui/cmd.hpp"
#include "tui/msg.hpp"
#include "tui/textinput.hpp"
#include "ui/form_advanced.hpp"
#include "ui/messages.hpp"

namespace vesk::ui {

// The authentication kinds offered on the form, in the order the arrow keys cycle through them.
inline constexpr std::array<std::string_view, 4> authKinds = {
    model::kAuthPassword, model::kAuthKey, model::kAuthKeyPassword, model::kAuthAgent};

// The form's row labels, top to bottom.
inline constexpr std::array<std::string_view, 10> fieldLabels = {
    "名称", "分组", "主机", "端口", "用户名", "认证方式", "密码", "私钥路径", "私钥口令", "备注"};

// The screen for adding a connection or editing one. It never stores anything: a valid
// submission leaves as a saveConnMsg, Esc as a cancelFormMsg.
class formModel {
 public:
  // The rows by index; the authentication row is a choice, every other row a text input.
  enum Row : int {
    kRowName,
    kRowGroup,
    kRowHost,
    kRowPort,
    kRowUser,
    kRowAuth,
    kRowPassword,
    kRowKeyPath,
    kRowKeyPass,
    kRowNote,
    kRowCount,
  };

  // An empty form with no inputs set up; newFormModel builds the one that is shown.
  formModel() = default;

  tui::Cmd Update(const tui::Msg& msg);
  // The form on a screen of `height` lines; 0 or less, or a form that fits, shows all of it.
  std::string View(int height = 0) const;

  // Moves the focus by `delta` rows, wrapping around; the authentication row focuses no input.
  void moveFocus(int delta);
  // Validates the rows and assembles the record with the two typed secrets (as typed, possibly
  // empty). Does not change the form.
  Result<saveConnMsg> build() const;
  // Runs build: records its error, or returns the command that yields the saveConnMsg.
  tui::Cmd submit();

  // The saved connections the advanced page offers as jump hosts.
  void SetSaved(std::shared_ptr<const store::Config> saved);
  // Whether the advanced page is shown instead of the ten rows.
  bool Advanced() const { return on_advanced_; }
  const AdvancedPage& AdvancedState() const { return advanced_; }

  // Overwrites and empties the password and key passphrase rows; the shell calls it once the
  // submitted secrets are stored or dropped.
  void WipeSecrets();

  int focus() const { return focus_; }
  int authIdx() const { return auth_idx_; }
  bool isNew() const { return is_new_; }
  const std::string& connID() const { return conn_id_; }
  const std::string& err() const { return err_; }
  const tui::TextInput& input(int row) const { return inputs_[static_cast<size_t>(row)]; }

  std::string_view authType() const { return authKinds[static_cast<size_t>(auth_idx_)]; }
  bool usesPassword() const;
  bool usesKey() const;

 private:
  friend formModel newFormModel(const std::optional<model::Connection>& conn);

  void AuthKey(const tui::Key& key);
  tui::Cmd AdvancedKey(const tui::Key& key, const tui::Msg& msg);
  void ShowAdvanced(bool on);
  std::vector<std::string> MainLines() const;
  std::vector<std::string> AdvancedLines() const;
  tui::TextInput& At(int row) { return inputs_[static_cast<size_t>(row)]; }
  std::string RowLine(int row) const;
  std::string AuthChoice() const;

  std::array<tui::TextInput, kRowCount> inputs_;
  int focus_ = kRowName;
  int auth_idx_ = 0;
  bool is_new_ = true;
  std::string conn_id_;
  model::Connection opened_;  // the edited entry as it was: what no row shows is kept from it
  AdvancedPage advanced_;
  bool on_advanced_ = false;
  std::string err_;
};

// A new form when `conn` is empty, otherwise an edit form filled from it.
formModel newFormModel(const std::optional<model::Connection>& conn);

}  // namespace vesk::ui
