/*
 * Draws the form as text, for whichever of its two pages is active. View gathers that page's
 * lines, adds the error and the key hints, and cuts the result down if the screen is shorter.
 * Drawing changes nothing in the form, so the window is worked out anew from the focus on every
 * call and no scroll position is kept.
 */
#include <algorithm>
#include <vector>

#include "ui/form.hpp"
#include "ui/styles.hpp"

namespace vesk::ui {
namespace {

const std::string kUnused = "  (当前认证方式不使用)";

// Borrows the label from a temporary record, so the form and Connection::AuthLabel cannot
// disagree.
std::string AuthLabel(std::string_view kind) {
  model::Connection c;
  c.Auth.Type = std::string(kind);
  return c.AuthLabel();
}

}  // namespace

std::string formModel::AuthChoice() const {
  std::string out;
  for (size_t i = 0; i < authKinds.size(); ++i) {
    if (i > 0) out += " ";
    const std::string option = " " + AuthLabel(authKinds[i]) + " ";
    const bool chosen = static_cast<int>(i) == auth_idx_;
    out += chosen ? selectedStyle.Render(option) : dimStyle.Render(option);
  }
  if (focus_ == kRowAuth) out += dimStyle.Render("   ←/→ 切换");
  return out;
}

std::string formModel::RowLine(int row) const {
  std::string line = row == focus_ ? focusStyle.Render("▸ ") : "  ";
  line += labelStyle.Render(fieldLabels[static_cast<size_t>(row)]);
  if (row == kRowAuth) return line + AuthChoice();
  line += input(row).View();
  // Such rows stay visible and can still be edited. With agent authentication all three are
  // marked; with a key and password, none.
  const bool unused = (row == kRowPassword && !usesPassword()) ||
                      ((row == kRowKeyPath || row == kRowKeyPass) && !usesKey());
  if (unused) line += dimStyle.Render(kUnused);
  return line;
}

std::vector<std::string> formModel::MainLines() const {
  // View counts on exactly two lines, title and blank, before the first row; AdvancedLines keeps
  // the same layout.
  std::vector<std::string> lines = {titleStyle.Render(is_new_ ? " 新增连接" : " 编辑连接"), ""};
  for (int row = 0; row < kRowCount; ++row) lines.push_back(RowLine(row));
  return lines;
}

std::vector<std::string> formModel::AdvancedLines() const {
  std::vector<std::string> lines = {
      titleStyle.Render(is_new_ ? " 新增连接 · 高级设置" : " 编辑连接 · 高级设置"), ""};
  for (std::string& line : advanced_.Lines()) lines.push_back(std::move(line));
  return lines;
}

std::string formModel::View(int height) const {
  std::vector<std::string> lines = on_advanced_ ? AdvancedLines() : MainLines();
  const std::string err_line = err_.empty() ? "" : errorStyle.Render(" 错误: " + err_);
  if (!err_.empty()) lines.insert(lines.end(), {"", err_line});
  if (on_advanced_) {
    lines.insert(lines.end(),
                 {"", dimStyle.Render(" Tab/↓ 下一项  Shift+Tab/↑ 上一项  ←/→ 切换  Ctrl+S 保存"),
                  dimStyle.Render(" Ctrl+N 添加转发  Ctrl+X 删除转发  Ctrl+O/Esc 返回  F1 帮助")});
  } else {
    lines.insert(lines.end(),
                 {"", dimStyle.Render(" Tab/↓ 下一项  Shift+Tab/↑ 上一项  Ctrl+S 保存  Esc 取消")});
  }
  // Must equal the number of lines just appended, blank one included, because the erase below
  // finds the error by counting back from the end.
  const int hint_lines = on_advanced_ ? 3 : 2;
  const int total = static_cast<int>(lines.size());
  if (height > 0 && total > height) {
    // Too short a screen: a window of lines holding the focused row, with the error line kept
    // on the last screen line, so that what is typed and what went wrong stay in sight.
    if (!err_.empty()) lines.erase(lines.end() - hint_lines - 2, lines.end() - hint_lines);
    // One line is held back for the error, except on a single-line screen, where the row wins over
    // the error.
    const int shown = err_.empty() || height == 1 ? height : height - 1;
    const int focus_line = 2 + (on_advanced_ ? advanced_.focus() : focus_);
    const int first = std::clamp(focus_line - shown + 1, 0, static_cast<int>(lines.size()) - shown);
    lines = std::vector<std::string>(lines.begin() + first, lines.begin() + first + shown);
    if (!err_.empty() && height > 1) lines.push_back(err_line);
  }
  std::string out;
  for (size_t i = 0; i < lines.size(); ++i) out += (i == 0 ? "" : "\n") + lines[i];
  return out;
}

}  // namespace vesk::ui
