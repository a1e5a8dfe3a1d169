/*
 * Draws the delete question for one connection and turns a key press into a command that carries
 * the answer, true or false. It deletes nothing itself.
 */
#include "ui/confirm.hpp"

#include "ui/messages.hpp"
#include "ui/styles.hpp"

namespace vesk::ui {

tui::Cmd confirmModel::Update(const tui::Msg& msg) const {
  const auto* key = tui::As<tui::Key>(msg);
  if (key == nullptr) return {};
  // By name, modifiers included: Alt+y or Alt+Enter is no answer.
  const std::string name = key->Name();
  if (name == "y" || name == "Y" || name == "enter") {
    return tui::Cmd::Send(confirmDeleteMsg{conn_, true});
  }
  if (name == "n" || name == "N" || name == "esc") {
    return tui::Cmd::Send(confirmDeleteMsg{conn_, false});
  }
  // Any other key sends no answer, so the question stays on the screen.
  return {};
}

std::string confirmModel::View() const {
  return titleStyle.Render(" 删除连接") + "\n\n" +
         Format(" 确认删除连接 %s(%s)?", conn_.Name, conn_.Address()) + "\n\n" +
         dimStyle.Render(" y/Enter 确认  n/Esc 取消");
}

}  // namespace vesk::ui
