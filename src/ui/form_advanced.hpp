#pragma once

#include <memory>
#include <string>
#include <vector>

#include "base/error.hpp"
#include "model/connection.hpp"
#include "store/store.hpp"
#include "tui/cmd.hpp"
#include "tui/msg.hpp"
#include "tui/textinput.hpp"

namespace vesk::ui {

// The form's second page, "高级设置": the jump host, the forwards, tunnel-only and agent
// forwarding. It starts from the connection's own members, so a connection without them is
// saved without them.
class AdvancedPage {
 public:
  AdvancedPage() = default;
  explicit AdvancedPage(const model::Connection& opened);

  // The saved connections to choose a jump host from; `self` is the form's connection ID. The
  // connection itself and any that would make a loop or too long a chain are not offered.
  void SetSaved(std::shared_ptr<const store::Config> saved, const std::string& self);

  // A key the form does not take itself (Tab, Ctrl+S, Esc and friends it does).
  tui::Cmd Key(const tui::Key& key, const tui::Msg& msg);
  void MoveFocus(int delta);
  void AddForward();
  void RemoveForward();
  void Focus(bool on);

  // Puts the page's members into `conn` (its ID set): a malformed forward or a loop is an
  // error and `conn` is then not to be saved.
  Result<void> Fill(model::Connection& conn) const;

  // The page's rows, one line each.
  std::vector<std::string> Lines() const;

  int focus() const { return focus_; }
  std::string JumpChoice() const { return choice_ < 0 ? "" : options_[choice_].id; }
  const std::string& JumpFilter() const { return filter_; }
  // The jump hosts offered now (the filter applied), "无" as the empty ID.
  std::vector<std::string> Offered() const;

 private:
  struct Option {
    std::string id;
    std::string label;
  };
  int RowCount() const { return 3 + static_cast<int>(forwards_.size()); }
  int ForwardOnlyRow() const { return 1 + static_cast<int>(forwards_.size()); }
  int AgentRow() const { return ForwardOnlyRow() + 1; }
  bool OnForward() const { return focus_ >= 1 && focus_ < ForwardOnlyRow(); }
  void JumpKey(const tui::Key& key);
  std::vector<int> Narrowed() const;
  std::string JumpLine() const;
  std::string Prefix(int row) const;

  std::string kept_jump_;  // as opened, until a choice is made
  std::vector<Option> options_;
  int choice_ = -1;  // into options_; -1 until the saved connections are known
  std::string filter_;
  std::vector<tui::TextInput> forwards_;
  bool forward_only_ = false;
  bool agent_forward_ = false;
  int focus_ = 0;
  std::shared_ptr<const store::Config> saved_;
  std::string self_;
};

}  // namespace vesk::ui
