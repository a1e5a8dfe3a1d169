/*
 * Turns the configuration's connections into one flat list of rows, items_, and draws and
 * navigates that list. The cursor, the hover row and the scroll offset are indexes into it, so
 * ComputeRows, which builds it from the configuration, the filter and the folded groups, must also
 * refit them. Update sends mouse events to handleMouse, and keys to FilterKey while a filter is
 * being typed, otherwise to BrowseKey. View then draws the rows inside the window.
 */
#include "ui/list.hpp"

#include <algorithm>

#include "base/utf8.hpp"
#include "model/timestamp.hpp"
#include "tui/text.hpp"
#include "ui/messages.hpp"
#include "ui/styles.hpp"

namespace vesk::ui {
namespace {

constexpr auto kDoubleClick = std::chrono::milliseconds(300);
// The rows start on the third screen line, below the title and an empty line.
constexpr int kFirstRowLine = 2;
// Rows one notch of the mouse wheel moves the cursor, as terminals scroll three lines a notch.
constexpr int kWheelRows = 3;

// Pads to at least `width` characters (code points, not cells); longer text is never cut.
void AppendPadded(std::string& out, std::string_view text, size_t width) {
  out += text;
  const size_t chars = tui::DecodeUtf8(text).size();
  if (chars < width) out.append(width - chars, ' ');
}

}  // namespace

// The rows are built at once from cfg, so it must not be null.
listModel::listModel(std::shared_ptr<const store::Config> cfg) : cfg_(std::move(cfg)) {
  rebuild();
}

listModel newListModel(std::shared_ptr<const store::Config> cfg) {
  return listModel(std::move(cfg));
}

void listModel::SetConfig(std::shared_ptr<const store::Config> cfg) {
  cfg_ = std::move(cfg);
  rebuild();
}

// ComputeRows notices stale search texts only by their number, so an edit that keeps the number of
// connections needs them cleared here.
void listModel::rebuild() {
  search_text_.clear();
  ComputeRows();
}

void listModel::ComputeRows() {
  items_.clear();
  // The old index may name a different row from now on; the next mouse motion sets it again.
  hover_row_ = -1;
  const auto& conns = cfg_->Connections;
  const std::string_view query = TrimUnicodeSpace(query_);
  if (!query.empty()) {
    if (search_text_.size() != conns.size()) {
      search_text_.clear();
      for (const auto& c : conns) {
        search_text_.push_back(
            tui::ToLower(c.Name + " " + c.Host + " " + c.Username + " " + c.Group + " " + c.Note));
      }
    }
    for (size_t i = 0; i < conns.size(); ++i) {
      if (search_text_[i].find(query) != std::string::npos) {
        // A filtered list has no headers and ignores folding, so matches inside folded groups show
        // up too.
        items_.push_back({false, "", static_cast<int>(i)});
      }
    }
  } else {
    // One pass collects the groups in order of first appearance with their members, so a
    // large configuration costs no more than a walk over it.
    std::vector<std::string> order;
    std::unordered_map<std::string, std::vector<int>> members;
    group_counts_.clear();
    for (size_t i = 0; i < conns.size(); ++i) {
      auto [it, added] = members.try_emplace(conns[i].Group);
      if (added) order.push_back(conns[i].Group);
      it->second.push_back(static_cast<int>(i));
    }
    // Room for every row at once: growing by doubling would copy the rows and touch fresh
    // memory several times over at a hundred thousand connections.
    items_.reserve(conns.size() + order.size());
    for (const auto& group : order) {
      const auto& idx = members[group];
      // Counted before the fold check, so that a folded header still tells how many connections it
      // hides.
      group_counts_[group] = static_cast<int>(idx.size());
      items_.push_back({true, group, -1});
      const auto folded = collapsed_.find(group);
      if (folded != collapsed_.end() && folded->second) continue;
      for (int i : idx) items_.push_back({false, group, i});
    }
  }
  // The cursor keeps its index, not its connection: at index 9, a filter that leaves 4 rows moves
  // it to 3. An empty list leaves it at 0, which is why readers of the cursor row check the bound
  // first.
  if (cursor_ >= RowCount()) cursor_ = std::max(0, RowCount() - 1);
  ScrollToCursor();
}

void listModel::SetViewport(int rows) {
  viewport_ = rows;
  ScrollToCursor();
}

void listModel::ScrollToCursor() {
  if (viewport_ <= 0 || RowCount() <= viewport_) {
    offset_ = 0;
    return;
  }
  // The window moves only as far as the cursor forces it: with 10 rows shown from offset 0, a
  // cursor at 10 gives offset 1.
  if (cursor_ < offset_) offset_ = cursor_;
  if (cursor_ >= offset_ + viewport_) offset_ = cursor_ - viewport_ + 1;
  // A window that grew or a list that shrank must not leave empty lines below the last row.
  offset_ = std::clamp(offset_, 0, RowCount() - viewport_);
}

std::optional<int> listModel::selectedConn() const {
  if (cursor_ < 0 || cursor_ >= RowCount() || items_[cursor_].isHeader) return std::nullopt;
  return items_[cursor_].connIdx;
}

template <typename Msg>
tui::Cmd listModel::SendSelected() const {
  const auto idx = selectedConn();
  if (!idx) return {};
  return tui::Cmd::Send(Msg{cfg_->Connections[*idx]});
}

void listModel::ToggleGroup(const std::string& group) {
  // A group not seen before starts as unfolded, so its first toggle folds it. The state is kept by
  // name and outlives a rebuild.
  bool& folded = collapsed_[group];
  folded = !folded;
  // The callers pass a string that lives in items_, which this call clears, so group must not be
  // read after it.
  ComputeRows();
}

tui::Cmd listModel::Update(const tui::Msg& msg) {
  if (const auto* mouse = tui::As<tui::Mouse>(msg)) return handleMouse(*mouse);
  const auto* key = tui::As<tui::Key>(msg);
  if (key == nullptr) return {};
  if (filtering_) {
    // Letters such as "q" or "j" are filter text here and must not reach BrowseKey.
    FilterKey(*key);
    return {};
  }
  return BrowseKey(*key);
}

tui::Cmd listModel::BrowseKey(const tui::Key& key) {
  const std::string name = key.Name();
  const int rows = RowCount();
  const bool on_header = cursor_ < rows && items_[cursor_].isHeader;
  if (name == "up" || name == "k") {
    // Adding rows before the remainder keeps the value from going negative: of 5 rows, index 0
    // goes to 4. Single steps wrap around, while page, home and end stop at the ends.
    if (rows > 0) cursor_ = (cursor_ + rows - 1) % rows;
  } else if (name == "down" || name == "j") {
    if (rows > 0) cursor_ = (cursor_ + 1) % rows;
  } else if (name == "pgup" || name == "pgdown") {
    MoveCursor((name == "pgup" ? -1 : 1) * PageRows());
  } else if (name == "home" || name == "end") {
    MoveCursor((name == "home" ? -1 : 1) * rows);
  } else if (name == "enter" || name == " ") {
    if (on_header) {
      ToggleGroup(items_[cursor_].group);
    } else if (name == "enter") {
      return SendSelected<connectMsg>();
    }
  } else if (name == "/") {
    filtering_ = true;
  } else if (name == "a") {
    return tui::Cmd::Send(newConnMsg{});
  } else if (name == "c") {
    return tui::Cmd::Send(newQuickMsg{});
  } else if (name == "i") {
    return tui::Cmd::Send(NewImportMsg{});
  } else if (name == "e") {
    return SendSelected<editConnMsg>();
  } else if (name == "d") {
    return SendSelected<deleteConnMsg>();
  } else if (name == "q" || name == "ctrl+c") {
    return tui::Cmd::Quit();
  }
  ScrollToCursor();
  return {};
}

int listModel::PageRows() const {
  return viewport_ > 0 ? viewport_ : RowCount();
}

void listModel::MoveCursor(int delta) {
  if (RowCount() == 0) return;
  cursor_ = std::clamp(cursor_ + delta, 0, RowCount() - 1);
  ScrollToCursor();
}

// filter_ is the text as typed and query_ what is searched for, so each edit must change both.
// Enter ends typing but keeps the filter in force; "/" resumes it with its text, and Esc then
// clears it.
void listModel::FilterKey(const tui::Key& key) {
  switch (key.type) {
    case tui::KeyType::kRunes:
      filter_ += key.Text();
      query_ += tui::ToLower(key.Text());
      ComputeRows();
      break;
    case tui::KeyType::kEnter:
      filtering_ = false;
      break;
    case tui::KeyType::kEsc:
      filtering_ = false;
      filter_.clear();
      query_.clear();
      ComputeRows();
      break;
    case tui::KeyType::kBackspace:
      DropLastUtf8Char(filter_);
      DropLastUtf8Char(query_);
      ComputeRows();
      break;
    default:
      break;
  }
}

tui::Cmd listModel::handleMouse(const tui::Mouse& mouse) {
  if (filtering_) return {};
  const int line = mouse.y - kFirstRowLine;
  const bool shown = line >= 0 && (viewport_ <= 0 || line < viewport_);
  const int row = shown ? offset_ + line : -1;
  const bool on_row = row >= 0 && row < RowCount();
  if (mouse.button == tui::MouseButton::kWheelUp || mouse.button == tui::MouseButton::kWheelDown) {
    if (mouse.action == tui::MouseAction::kPress) {
      MoveCursor(mouse.button == tui::MouseButton::kWheelUp ? -kWheelRows : kWheelRows);
    }
    return {};
  }
  if (mouse.action == tui::MouseAction::kMotion && mouse.button == tui::MouseButton::kNone) {
    hover_row_ = on_row ? row : -1;
    return {};
  }
  if (mouse.action != tui::MouseAction::kRelease || mouse.button != tui::MouseButton::kLeft ||
      !on_row) {
    return {};
  }
  cursor_ = row;
  hover_row_ = row;
  if (items_[row].isHeader) {
    // Folding shifts the rows below the header, so a remembered click could pair with a different
    // connection; it is forgotten first.
    last_click_at_ = {};
    last_click_row_ = -1;
    ToggleGroup(items_[row].group);
    return {};
  }
  const auto now = now_();
  // Two releases on one row 250 ms apart connect; at 300 ms the second counts as a new first
  // click. Forgetting the pair afterwards keeps a third quick click from connecting again.
  if (last_click_row_ == row && now - last_click_at_ < kDoubleClick) {
    last_click_at_ = {};
    last_click_row_ = -1;
    return SendSelected<connectMsg>();
  }
  last_click_at_ = now;
  last_click_row_ = row;
  return {};
}

std::string listModel::HeaderLine(const listItem& item) const {
  const auto folded = collapsed_.find(item.group);
  const bool is_folded = folded != collapsed_.end() && folded->second;
  const auto count = group_counts_.find(item.group);
  return std::string(" ") + (is_folded ? "▸" : "▾") + " " + item.group + " (" +
         std::to_string(count == group_counts_.end() ? 0 : count->second) + ")";
}

std::string listModel::ConnectionLine(const listItem& item) const {
  const auto& c = cfg_->Connections[item.connIdx];
  std::string line = "   ";
  AppendPadded(line, c.Name, 14);
  line += ' ';
  AppendPadded(line, c.Address(), 26);
  line += ' ';
  AppendPadded(line, c.AuthLabel(), 10);
  line += ' ';
  // A connection without a last time still gets 13 spaces, so that the notes stay in one column.
  AppendPadded(line, c.LastConnectedAt ? model::FormatShort(*c.LastConnectedAt) : "", 13);
  line += ' ';
  line += c.Note;
  return line;
}

std::string listModel::View(int width) const {
  std::string out = titleStyle.Render(" vesk") +
                    dimStyle.Render("  " + std::to_string(cfg_->Connections.size()) + " 个连接") +
                    "\n\n";
  if (items_.empty()) {
    out += dimStyle.Render(filter_.empty() ? "  暂无连接，按 a 新增" : "  没有匹配的连接");
    out += "\n";
    return out;
  }
  const int end = viewport_ > 0 ? std::min(RowCount(), offset_ + viewport_) : RowCount();
  for (int i = offset_; i < end; ++i) {
    const auto& item = items_[i];
    const std::string line = item.isHeader ? HeaderLine(item) : ConnectionLine(item);
    // The cursor's style wins over the hover style, and both win over the group style. Only the
    // first two pad the line, so that the highlight spans the full width.
    if (i == cursor_) {
      out += selectedStyle.Render(padRight(line, width));
    } else if (i == hover_row_) {
      out += hoverStyle.Render(padRight(line, width));
    } else if (item.isHeader) {
      out += groupStyle.Render(line);
    } else {
      out += line;
    }
    out += "\n";
  }
  return out;
}

}  // namespace vesk::ui
