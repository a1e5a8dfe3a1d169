/*
 * Draws the key help of one screen as a title, the keys with their actions, and a closing hint.
 * The wheel moves the offset of the first shown line; View has Lines lay the list out afresh for
 * the given width, then cuts a window from it. Since wrapping depends on the width, the offset is
 * fitted to the list's length only while drawing.
 */
#include "ui/help_screen.hpp"

#include <algorithm>

#include "tui/text.hpp"
#include "ui/styles.hpp"

namespace vesk::ui {
namespace {

constexpr int kWheelLines = 3;

}  // namespace

void HelpScreen::Update(const tui::Msg& msg) {
  const auto* mouse = tui::As<tui::Mouse>(msg);
  if (mouse == nullptr || mouse->action != tui::MouseAction::kPress) return;
  if (mouse->button == tui::MouseButton::kWheelUp) offset_ = std::max(0, offset_ - kWheelLines);
  if (mouse->button == tui::MouseButton::kWheelDown) offset_ += kWheelLines;
}

std::vector<std::string> HelpScreen::Lines(int width) const {
  int key_cells = 0;
  for (const HelpKey& k : keys_.keys) key_cells = std::max(key_cells, tui::DisplayWidth(k.keys));
  // A narrow terminal puts each action below its keys instead of beside them.
  const bool beside = width >= 1 + key_cells + 2 + 20;
  // One space before the keys and two after them: keys 10 cells wide give an indent of 13, and
  // actions stand beside them from width 33 on.
  const int indent = beside ? 1 + key_cells + 2 : 4;
  std::vector<std::string> out;
  for (const HelpKey& k : keys_.keys) {
    const std::vector<std::string> action = tui::Wrap(k.action, std::max(8, width - indent));
    std::string first = " " + padRight(k.keys, key_cells);
    if (!beside) {
      out.push_back(first);
      first = std::string(static_cast<size_t>(indent), ' ');
    } else {
      first += "  ";
    }
    out.push_back(first + action[0]);
    for (size_t i = 1; i < action.size(); ++i) {
      out.push_back(std::string(static_cast<size_t>(indent), ' ') + action[i]);
    }
  }
  return out;
}

std::string HelpScreen::View(int width, int height) const {
  const std::vector<std::string> lines = Lines(width);
  const int total = static_cast<int>(lines.size());
  // The title, an empty line, then the keys, then an empty line and the hint.
  const bool tight = height > 0 && height < total + 4;
  // With 10 lines and a height of 12, dropping the two empty lines lets all 10 fit. At height 8
  // there is room for 6, so the window starts at line index 4 at the latest.
  const int room = height <= 0 ? total : std::max(1, height - (tight ? 2 : 4));
  const int first = std::clamp(offset_, 0, std::max(0, total - room));
  const int end = std::min(total, first + room);
  std::string out = titleStyle.Render(" 按键说明 · " + std::string(keys_.screen));
  out += tight ? "\n" : "\n\n";
  for (int i = first; i < end; ++i) out += lines[static_cast<size_t>(i)] + "\n";
  std::string hint = " 按任意键关闭";
  if (end - first < total) {
    hint += ",滚轮翻看(" + std::to_string(first + 1) + "-" + std::to_string(end) + "/" +
            std::to_string(total) + ")";
  }
  if (!tight) out += "\n";
  return out + dimStyle.Render(hint);
}

}  // namespace vesk::ui
