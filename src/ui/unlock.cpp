/*
 * Runs the master password prompt: newUnlockModel prepares a focused, masked input, Update turns
 * keys into messages or edits, and View draws the current state. Whether the password is right is
 * not decided here.
 */
#include "ui/unlock.hpp"

#include "ui/messages.hpp"
#include "ui/styles.hpp"

namespace vesk::ui {

unlockModel newUnlockModel(bool setup) {
  unlockModel u;
  u.input_.SetWidth(40);
  u.input_.SetEchoMode(tui::EchoMode::kPassword, U'\u2022');
  u.input_.Focus();
  u.setup_ = setup;
  return u;
}

tui::Cmd unlockModel::Update(const tui::Msg& msg) {
  const auto* key = tui::As<tui::Key>(msg);
  // Messages other than keys stop here, so they neither clear the error nor reach the input.
  if (key == nullptr) return {};
  // Matched by kind, so a held Alt does not matter here.
  if (key->type == tui::KeyType::kEnter) {
    return tui::Cmd::Send(unlockSubmitMsg{input_.Value()});
  }
  if (key->type == tui::KeyType::kEsc) return tui::Cmd::Send(unlockCancelMsg{});
  // Any key but Enter and Esc drops the old error, even one that changes no text.
  err_.clear();
  return input_.Update(msg);
}

std::string unlockModel::View() const {
  std::string out;
  if (setup_) {
    out = titleStyle.Render(" 设置主密码") +
          "\n\n 当前环境没有可用的系统凭据管理器,密码将用主密码加密后保存。" +
          "\n 请设置一个主密码(以后每次使用已存密码前都需要输入):";
  } else {
    out = titleStyle.Render(" 输入主密码") + "\n\n 输入主密码以解锁已保存的密码:";
  }
  out += "\n\n " + input_.View() + "\n";
  if (!err_.empty()) out += "\n" + errorStyle.Render(" " + err_) + "\n";
  out += "\n" + dimStyle.Render(" Enter 确认  Esc 取消");
  return out;
}

}  // namespace vesk::ui
