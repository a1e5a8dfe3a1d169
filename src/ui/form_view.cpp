#include "ui/form.hpp"
#include "ui/styles.hpp"

namespace vesk::ui {
namespace {

const std::string kUnused = "  (当前认证方式不使用)";

std::string authLabel(std::string_view kind) {
  model::Connection c;
  c.Auth.Type = std::string(kind);
  return c.AuthLabel();
}

}  // namespace

std::string formModel::authChoice() const {
  std::string out;
  for (size_t i = 0; i < authKinds.size(); ++i) {
    if (i > 0) out += " ";
    const std::string option = " " + authLabel(authKinds[i]) + " ";
    const bool chosen = static_cast<int>(i) == authIdx_;
    out += chosen ? selectedStyle.Render(option) : dimStyle.Render(option);
  }
  if (focus_ == rowAuth) out += dimStyle.Render("   ←/→ 切换");
  return out;
}

std::string formModel::rowLine(int row) const {
  std::string line = row == focus_ ? focusStyle.Render("▸ ") : "  ";
  line += labelStyle.Render(fieldLabels[static_cast<size_t>(row)]);
  if (row == rowAuth) return line + authChoice();
  line += input(row).View();
  const bool unused = (row == rowPassword && !usesPassword()) ||
                      ((row == rowKeyPath || row == rowKeyPass) && !usesKey());
  if (unused) line += dimStyle.Render(kUnused);
  return line;
}

std::string formModel::View() const {
  std::string out = titleStyle.Render(isNew_ ? " 新增连接" : " 编辑连接") + "\n";
  for (int row = 0; row < rowCount; ++row) out += "\n" + rowLine(row);
  if (!err_.empty()) out += "\n\n" + errorStyle.Render(" 错误: " + err_);
  out += "\n\n" + dimStyle.Render(" Tab/↓ 下一项  Shift+Tab/↑ 上一项  Ctrl+S 保存  Esc 取消");
  return out;
}

}  // namespace vesk::ui
