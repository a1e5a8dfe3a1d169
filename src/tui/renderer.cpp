/*
 * Fits a view to the terminal's size and compares it row by row with shown_, the previous frame,
 * to write just the rows that differ. Resize and Repaint draw nothing themselves; they set a flag
 * that makes the next Render start from a cleared screen.
 */
#include "tui/renderer.hpp"

#include "tui/text.hpp"

namespace vesk::tui {
namespace {

std::vector<std::string> SplitLines(std::string_view view) {
  std::vector<std::string> lines;
  while (true) {
    const size_t nl = view.find('\n');
    std::string_view line = view.substr(0, nl);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.emplace_back(line);
    if (nl == std::string_view::npos) break;
    view.remove_prefix(nl + 1);
  }
  return lines;
}

// Rows count from 0 here and from 1 in the terminal: row 0 gives "1;1H".
void MoveTo(std::string& out, size_t row) {
  out += "\x1b[";
  out += std::to_string(row + 1);
  out += ";1H";
}

}  // namespace

void Renderer::Resize(int width, int height) {
  width_ = width;
  height_ = height;
  repaint_ = true;
}

void Renderer::Repaint() {
  repaint_ = true;
}

void Renderer::Render(std::string_view view) {
  std::vector<std::string> lines = SplitLines(view);
  if (height_ > 0 && lines.size() > static_cast<size_t>(height_)) {
    // With 30 lines on a terminal 24 high, the first 6 go.
    lines.erase(lines.begin(), lines.end() - height_);
  }
  if (width_ > 0) {
    for (auto& line : lines) line = Truncate(line, width_);
  }

  std::string out;
  if (repaint_) {
    out += "\x1b[H\x1b[2J";
    shown_.clear();
  }
  for (size_t row = 0; row < lines.size(); ++row) {
    if (row < shown_.size() && shown_[row] == lines[row]) continue;
    MoveTo(out, row);
    out += lines[row];
    // Erasing after a line that fills the width would erase its last cell.
    if (width_ <= 0 || DisplayWidth(lines[row]) < width_) out += "\x1b[K";
  }
  // Clears what a taller last frame left: going from 10 lines to 7 erases rows 7 to 9.
  for (size_t row = lines.size(); row < shown_.size(); ++row) {
    MoveTo(out, row);
    out += "\x1b[2K";
  }
  repaint_ = false;
  shown_ = std::move(lines);
  if (out.empty()) return;
  writer_("\x1b[?2026h" + out + "\x1b[?2026l");
}

}  // namespace vesk::tui
