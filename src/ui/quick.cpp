/*
 * Wraps a single text input whose Enter and Esc become messages, while other keys edit the text.
 */
#include "ui/quick.hpp"

#include "ui/messages.hpp"
#include "ui/styles.hpp"

namespace vesk::ui {

quickModel newQuickModel() {
  quickModel q;
  q.input_.SetPlaceholder("[user@]host[:port]  如 deploy@10.0.0.11:2222");
  q.input_.SetWidth(50);
  q.input_.Focus();
  return q;
}

tui::Cmd quickModel::Update(const tui::Msg& msg) {
  const auto* key = tui::As<tui::Key>(msg);
  if (key == nullptr) return {};
  // Matched by kind, so a held Alt does not matter here.
  if (key->type == tui::KeyType::kEnter) return tui::Cmd::Send(quickConnectMsg{input_.Value()});
  if (key->type == tui::KeyType::kEsc) return tui::Cmd::Send(cancelQuickMsg{});
  // The next key passed to the input removes the old error.
  err_.clear();
  return input_.Update(msg);
}

std::string quickModel::View() const {
  std::string out = titleStyle.Render(" 快速连接") + "\n\n" +
                    " 输入连接目标,省略 user 时使用当前系统用户,省略端口时用 22;\n" +
                    " 快速连接不保存到配置,认证使用密码(交互输入)。\n\n" + " " + input_.View();
  if (!err_.empty()) out += "\n\n" + errorStyle.Render(" 错误: " + err_);
  out += "\n\n" + dimStyle.Render(" Enter 连接  Esc 取消");
  return out;
}

}  // namespace vesk::ui
