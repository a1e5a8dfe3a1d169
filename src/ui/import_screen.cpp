/*
 * Shows hosts that can be imported and lets the user choose among them. Until Loaded hands over
 * the sources and rows, Update drops every message and View shows a waiting line. After that, keys
 * and the wheel move the cursor and change the check marks kept in the rows, and Enter or Esc
 * leaves as a message. View has Lines and RowLines lay out the whole list, then cuts a window
 * around the cursor row, which it finds by the row index stored with each line.
 */
#include "ui/import_screen.hpp"

#include <algorithm>

#include "tui/text.hpp"
#include "ui/styles.hpp"

namespace vesk::ui {
namespace {

constexpr int kWheelRows = 3;
constexpr std::string_view kHint = " 空格 选中/取消  a 全选/全不选  Enter 导入  Esc 取消  F1 帮助";

std::string Address(const importer::ImportedHost& h) {
  return h.user + "@" + h.host + ":" + std::to_string(h.port);
}

// A key file wins over everything else; without one, identities_only decides between the password
// and the agent label.
std::string Kind(const importer::ImportedHost& h) {
  if (!h.identity.empty()) return "私钥 " + h.identity;
  return h.identities_only ? "密码" : "agent";
}

std::string Details(const importer::ImportedHost& h) {
  std::vector<std::string> parts;
  if (h.jump) {
    std::vector<std::string> hops;
    // The chain is walked from the host outwards, so each hop goes in front of those before it: a
    // host with jump b, whose own jump is a, reads "a → b".
    for (const importer::ImportedHost* j = h.jump.get(); j != nullptr; j = j->jump.get()) {
      hops.insert(hops.begin(), j->name);
    }
    std::string chain = "经由 ";
    for (size_t i = 0; i < hops.size(); ++i) chain += (i == 0 ? "" : " → ") + hops[i];
    parts.push_back(chain);
  }
  if (!h.forwards.empty()) {
    std::string fwd = "转发 ";
    for (size_t i = 0; i < h.forwards.size(); ++i) fwd += (i == 0 ? "" : ", ") + h.forwards[i];
    parts.push_back(fwd);
  }
  if (h.forward_only) parts.push_back("仅转发");
  if (h.agent_forward) parts.push_back("agent 转发");
  if (!h.not_imported.empty()) {
    std::string names = "未导入: ";
    for (size_t i = 0; i < h.not_imported.size(); ++i) {
      names += (i == 0 ? "" : ", ") + h.not_imported[i];
    }
    parts.push_back(names);
  }
  parts.insert(parts.end(), h.notes.begin(), h.notes.end());
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) out += (i == 0 ? "" : ";  ") + parts[i];
  return out;
}

}  // namespace

void ImportScreen::Loaded(const ImportLoadedMsg& loaded) {
  loading_ = false;
  sources_ = loaded.sources;
  rows_ = loaded.rows;
  cursor_ = 0;
}

tui::Cmd ImportScreen::Update(const tui::Msg& msg) {
  if (loading_) return {};
  if (const auto* mouse = tui::As<tui::Mouse>(msg)) {
    const bool up = mouse->button == tui::MouseButton::kWheelUp;
    if ((up || mouse->button == tui::MouseButton::kWheelDown) &&
        mouse->action == tui::MouseAction::kPress) {
      Move(up ? -kWheelRows : kWheelRows);
    }
    return {};
  }
  const auto* key = tui::As<tui::Key>(msg);
  if (key == nullptr) return {};
  const std::string name = key->Name();
  if (name == "esc") return tui::Cmd::Send(ImportCancelMsg{});
  if (name == "up" || name == "k") {
    Move(-1);
  } else if (name == "down" || name == "j") {
    Move(1);
  } else if (name == "pgup" || name == "pgdown") {
    Move(name == "pgup" ? -page_ : page_);
  } else if (name == "home" || name == "end") {
    // A step as long as the list reaches either end from any row, because Move stops at the first
    // and the last.
    Move(name == "home" ? -static_cast<int>(rows_.size()) : static_cast<int>(rows_.size()));
  } else if (name == " ") {
    if (cursor_ < static_cast<int>(rows_.size()) && Checkable(rows_[cursor_])) {
      rows_[cursor_].checked = !rows_[cursor_].checked;
      err_.clear();
    }
  } else if (name == "a") {
    CheckAll();
  } else if (name == "enter") {
    ImportChosenMsg chosen;
    for (const ImportRow& row : rows_) {
      if (row.checked) chosen.rows.push_back(row);
    }
    if (chosen.rows.empty()) {
      err_ = "没有选中的连接";
      return {};
    }
    return tui::Cmd::Send(std::move(chosen));
  }
  return {};
}

// At least one row, so that the page keys still move on a tiny terminal; 26 lines give pages of 10
// rows.
void ImportScreen::SetHeight(int height) {
  // Half the lines below the title: a row often takes two.
  page_ = std::max(1, (height - 6) / 2);
}

void ImportScreen::Move(int delta) {
  if (rows_.empty()) return;
  cursor_ = std::clamp(cursor_ + delta, 0, static_cast<int>(rows_.size()) - 1);
}

void ImportScreen::CheckAll() {
  // One checkable row still unchecked makes this check them all; otherwise it clears them. With a
  // saved row, a checked one and an unchecked one, the first press checks the latter two and the
  // second clears both, while the saved row stays unchecked.
  const bool any_unchecked =
      std::ranges::any_of(rows_, [](const ImportRow& r) { return Checkable(r) && !r.checked; });
  for (ImportRow& row : rows_) row.checked = any_unchecked && Checkable(row);
  err_.clear();
}

void ImportScreen::RowLines(int row, int width, std::vector<Line>& out) const {
  const ImportRow& r = rows_[row];
  const std::string mark = r.checked ? "[x] " : Checkable(r) ? "[ ] " : "[-] ";
  std::string line = " " + mark + padRight(r.host.name, 14) + " " + padRight(Address(r.host), 26) +
                     " " + Kind(r.host);
  if (r.saved) line += "  已存在";
  out.push_back({row == cursor_ ? selectedStyle.Render(padRight(line, width)) : line, row});
  const auto indented = [&](std::string_view text, const tui::Style& style) {
    // Six cells go to the indent; the floor of 8 keeps the wrap width positive on a very narrow
    // terminal.
    for (const std::string& part : tui::Wrap(text, std::max(8, width - 6))) {
      out.push_back({style.Render("      " + part), row});
    }
  };
  if (!r.host.error.empty()) indented("无法导入: " + r.host.error, errorStyle);
  if (const std::string details = Details(r.host); !details.empty()) indented(details, dimStyle);
}

// One index walks the rows once across all sources, so rows_ must be grouped by source, in the
// order of sources_. A row whose source matches none of the remaining ones stops the walk, and
// neither it nor the rows after it get a line.
std::vector<ImportScreen::Line> ImportScreen::Lines(int width) const {
  std::vector<Line> out;
  size_t next_row = 0;
  for (const ImportSource& source : sources_) {
    out.push_back({groupStyle.Render(" " + source.source + "  " + source.where), -1});
    if (!source.error.empty()) out.push_back({errorStyle.Render("   错误: " + source.error), -1});
    for (const std::string& note : source.notes) out.push_back({dimStyle.Render("   " + note), -1});
    const size_t before = out.size();
    for (; next_row < rows_.size() && rows_[next_row].source == source.source; ++next_row) {
      RowLines(static_cast<int>(next_row), width, out);
    }
    if (out.size() == before && source.error.empty()) {
      out.push_back({dimStyle.Render("   没有可导入的主机"), -1});
    }
  }
  return out;
}

std::string ImportScreen::View(int width, int height) const {
  std::string out = titleStyle.Render(" 导入连接") + "\n\n";
  if (loading_) return out + " 正在读取 ...";
  std::vector<Line> lines = Lines(width);
  std::vector<std::string> tail;
  if (!err_.empty()) tail = {"", errorStyle.Render(" 错误: " + err_)};
  // The tail must be complete before the room is counted, as an error adds two lines to it: a
  // height of 24 leaves 20 lines for the list without an error and 18 with one.
  tail.insert(tail.end(), {"", dimStyle.Render(std::string(kHint))});
  // Lines for the rows: what is left below the title and above the hints.
  const int room = height > 0 ? std::max(1, height - 2 - static_cast<int>(tail.size())) : 0;
  size_t first = 0;
  size_t shown = lines.size();
  if (room > 0 && static_cast<int>(lines.size()) > room) {
    shown = static_cast<size_t>(room);
    const auto cursor_line =
        std::ranges::find_if(lines, [&](const Line& l) { return l.row == cursor_; });
    const auto cursor_end =
        std::find_if(cursor_line, lines.end(), [&](const Line& l) { return l.row != cursor_; });
    const size_t at = static_cast<size_t>(cursor_line - lines.begin());
    const size_t end = static_cast<size_t>(cursor_end - lines.begin());
    // The cursor row's first line in sight, and as many of its own lines as fit.
    first = end > shown ? std::min(at, end - shown) : 0;
  }
  for (size_t i = first; i < first + shown; ++i) out += lines[i].text + "\n";
  for (size_t i = 0; i < tail.size(); ++i) out += (i == 0 ? "" : "\n") + tail[i];
  return out;
}

}  // namespace vesk::ui
