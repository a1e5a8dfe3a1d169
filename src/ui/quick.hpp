#pragma once

#include <string>

#include "tui/cmd.hpp"
#include "tui/msg.hpp"
#include "tui/textinput.hpp"

namespace vesk::ui {

// The quick connect screen: one input for "[user@]host[:port]". It does not read the target;
// Enter hands the text to the shell as typed, and the shell reports a parse error back through
// setErr while the screen stays.
class quickModel {
 public:
  // An unfocused, unconfigured input; newQuickModel builds the one that is shown.
  quickModel() = default;

  tui::Cmd Update(const tui::Msg& msg);
  std::string View() const;

  const std::string& err() const { return err_; }
  void SetErr(std::string err) { err_ = std::move(err); }
  const tui::TextInput& input() const { return input_; }

 private:
  friend quickModel newQuickModel();

  tui::TextInput input_;
  std::string err_;
};

// A fresh screen: an empty, focused input and no error.
quickModel newQuickModel();

}  // namespace vesk::ui
