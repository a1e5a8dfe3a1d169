#pragma once

#include <string>

#include "tui/cmd.hpp"
#include "tui/msg.hpp"
#include "tui/textinput.hpp"

namespace vesk::ui {

// The master password screen, in set-up mode (no encrypted store yet) or unlock mode. It only
// collects the password: Enter sends it to the shell, which reports a refusal through setErr.
class unlockModel {
 public:
  // An unfocused, unconfigured input; newUnlockModel builds the one that is shown.
  unlockModel() = default;

  tui::Cmd Update(const tui::Msg& msg);
  std::string View() const;

  bool setup() const { return setup_; }
  const std::string& err() const { return err_; }
  void SetErr(std::string err) { err_ = std::move(err); }
  const tui::TextInput& input() const { return input_; }

  // Overwrites and empties the typed password; the shell calls it once the password is used.
  void Wipe() { input_.Wipe(); }

 private:
  friend unlockModel newUnlockModel(bool setup);

  tui::TextInput input_;
  bool setup_ = false;
  std::string err_;
};

unlockModel newUnlockModel(bool setup);

}  // namespace vesk::ui
