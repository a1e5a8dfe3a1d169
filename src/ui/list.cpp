#include "ui/list.hpp"

#include <algorithm>

#include "model/timestamp.hpp"
#include "tui/text.hpp"
#include "ui/messages.hpp"
#include "ui/styles.hpp"
#include "ui/text_util.hpp"

namespace vesk::ui {
namespace {

constexpr auto kDoubleClick = std::chrono::milliseconds(300);
// The rows start on the third screen line, below the title and an empty line.
constexpr int kFirstRowLine = 2;
// Rows one notch of the mouse wheel moves the cursor, as terminals scroll three lines a notch.
constexpr int kWheelRows = 3;

// Pads to at least `width` characters (code points, not cells); longer text is never cut.
void appendPadded(std::string& out, std::string_view text, size_t width) {
  out += text;
  const size_t chars = tui::DecodeUtf8(text).size();
  if (chars < width) out.append(width - chars, ' ');
}

void dropLastChar(std::string& s) {
  if (s.empty()) return;
  size_t i = s.size() - 1;
  while (i > 0 && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) --i;
  s.erase(i);
}

}  // namespace

listModel::listModel(std::shared_ptr<store::Config> cfg) : cfg_(std::move(cfg)) {
  rebuild();
}

listModel newListModel(std::shared_ptr<store::Config> cfg) {
  return listModel(std::move(cfg));
}

void listModel::setConfig(std::shared_ptr<store::Config> cfg) {
  cfg_ = std::move(cfg);
  rebuild();
}

void listModel::rebuild() {
  searchText_.clear();
  computeRows();
}

void listModel::computeRows() {
  items_.clear();
  hoverRow_ = -1;
  const auto& conns = cfg_->Connections;
  const std::string query = tui::ToLower(trimSpace(filter_));
  if (!query.empty()) {
    if (searchText_.size() != conns.size()) {
      searchText_.clear();
      for (const auto& c : conns) {
        searchText_.push_back(
            tui::ToLower(c.Name + " " + c.Host + " " + c.Username + " " + c.Group + " " + c.Note));
      }
    }
    for (size_t i = 0; i < conns.size(); ++i) {
      if (searchText_[i].find(query) != std::string::npos) {
        items_.push_back({false, "", static_cast<int>(i)});
      }
    }
  } else {
    // One pass collects the groups in order of first appearance with their members, so a
    // large configuration costs no more than a walk over it.
    std::vector<std::string> order;
    std::unordered_map<std::string, std::vector<int>> members;
    groupCounts_.clear();
    for (size_t i = 0; i < conns.size(); ++i) {
      auto [it, added] = members.try_emplace(conns[i].Group);
      if (added) order.push_back(conns[i].Group);
      it->second.push_back(static_cast<int>(i));
    }
    for (const auto& group : order) {
      const auto& idx = members[group];
      groupCounts_[group] = static_cast<int>(idx.size());
      items_.push_back({true, group, -1});
      const auto folded = collapsed_.find(group);
      if (folded != collapsed_.end() && folded->second) continue;
      for (int i : idx) items_.push_back({false, group, i});
    }
  }
  if (cursor_ >= rowCount()) cursor_ = std::max(0, rowCount() - 1);
  scrollToCursor();
}

void listModel::setViewport(int rows) {
  viewport_ = rows;
  scrollToCursor();
}

void listModel::scrollToCursor() {
  if (viewport_ <= 0 || rowCount() <= viewport_) {
    offset_ = 0;
    return;
  }
  if (cursor_ < offset_) offset_ = cursor_;
  if (cursor_ >= offset_ + viewport_) offset_ = cursor_ - viewport_ + 1;
  // A window that grew or a list that shrank must not leave empty lines below the last row.
  offset_ = std::clamp(offset_, 0, rowCount() - viewport_);
}

std::optional<int> listModel::selectedConn() const {
  if (cursor_ < 0 || cursor_ >= rowCount() || items_[cursor_].isHeader) return std::nullopt;
  return items_[cursor_].connIdx;
}

template <typename Msg>
tui::Cmd listModel::sendSelected() const {
  const auto idx = selectedConn();
  if (!idx) return {};
  return tui::Cmd::Send(Msg{cfg_->Connections[*idx]});
}

void listModel::toggleGroup(const std::string& group) {
  bool& folded = collapsed_[group];
  folded = !folded;
  computeRows();
}

tui::Cmd listModel::Update(const tui::Msg& msg) {
  if (const auto* mouse = tui::As<tui::Mouse>(msg)) return handleMouse(*mouse);
  const auto* key = tui::As<tui::Key>(msg);
  if (key == nullptr) return {};
  if (filtering_) {
    filterKey(*key);
    return {};
  }
  return browseKey(*key);
}

tui::Cmd listModel::browseKey(const tui::Key& key) {
  const std::string name = key.Name();
  const int rows = rowCount();
  const bool onHeader = cursor_ < rows && items_[cursor_].isHeader;
  if (name == "up" || name == "k") {
    if (rows > 0) cursor_ = (cursor_ + rows - 1) % rows;
  } else if (name == "down" || name == "j") {
    if (rows > 0) cursor_ = (cursor_ + 1) % rows;
  } else if (name == "pgup" || name == "pgdown") {
    moveCursor((name == "pgup" ? -1 : 1) * pageRows());
  } else if (name == "home" || name == "end") {
    moveCursor((name == "home" ? -1 : 1) * rows);
  } else if (name == "enter" || name == " ") {
    if (onHeader) {
      toggleGroup(items_[cursor_].group);
    } else if (name == "enter") {
      return sendSelected<connectMsg>();
    }
  } else if (name == "/") {
    filtering_ = true;
  } else if (name == "a") {
    return tui::Cmd::Send(newConnMsg{});
  } else if (name == "c") {
    return tui::Cmd::Send(newQuickMsg{});
  } else if (name == "e") {
    return sendSelected<editConnMsg>();
  } else if (name == "d") {
    return sendSelected<deleteConnMsg>();
  } else if (name == "q" || name == "ctrl+c") {
    return tui::Cmd::Quit();
  }
  scrollToCursor();
  return {};
}

int listModel::pageRows() const {
  return viewport_ > 0 ? viewport_ : rowCount();
}

void listModel::moveCursor(int delta) {
  if (rowCount() == 0) return;
  cursor_ = std::clamp(cursor_ + delta, 0, rowCount() - 1);
  scrollToCursor();
}

void listModel::filterKey(const tui::Key& key) {
  switch (key.type) {
    case tui::KeyType::Runes:
      filter_ += key.Text();
      computeRows();
      break;
    case tui::KeyType::Enter:
      filtering_ = false;
      break;
    case tui::KeyType::Esc:
      filtering_ = false;
      filter_.clear();
      computeRows();
      break;
    case tui::KeyType::Backspace:
      dropLastChar(filter_);
      computeRows();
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
  const bool onRow = row >= 0 && row < rowCount();
  if (mouse.button == tui::MouseButton::WheelUp || mouse.button == tui::MouseButton::WheelDown) {
    if (mouse.action == tui::MouseAction::Press) {
      moveCursor(mouse.button == tui::MouseButton::WheelUp ? -kWheelRows : kWheelRows);
    }
    return {};
  }
  if (mouse.action == tui::MouseAction::Motion && mouse.button == tui::MouseButton::None) {
    hoverRow_ = onRow ? row : -1;
    return {};
  }
  if (mouse.action != tui::MouseAction::Release || mouse.button != tui::MouseButton::Left ||
      !onRow) {
    return {};
  }
  cursor_ = row;
  hoverRow_ = row;
  if (items_[row].isHeader) {
    lastClickAt_ = {};
    lastClickRow_ = -1;
    toggleGroup(items_[row].group);
    return {};
  }
  const auto now = now_();
  if (lastClickRow_ == row && now - lastClickAt_ < kDoubleClick) {
    lastClickAt_ = {};
    lastClickRow_ = -1;
    return sendSelected<connectMsg>();
  }
  lastClickAt_ = now;
  lastClickRow_ = row;
  return {};
}

std::string listModel::headerLine(const listItem& item) const {
  const auto folded = collapsed_.find(item.group);
  const bool isFolded = folded != collapsed_.end() && folded->second;
  const auto count = groupCounts_.find(item.group);
  return std::string(" ") + (isFolded ? "▸" : "▾") + " " + item.group + " (" +
         std::to_string(count == groupCounts_.end() ? 0 : count->second) + ")";
}

std::string listModel::connectionLine(const listItem& item) const {
  const auto& c = cfg_->Connections[item.connIdx];
  std::string line = "   ";
  appendPadded(line, c.Name, 14);
  line += ' ';
  appendPadded(line, c.Address(), 26);
  line += ' ';
  appendPadded(line, c.AuthLabel(), 10);
  line += ' ';
  appendPadded(line, c.LastConnectedAt ? model::FormatShort(*c.LastConnectedAt) : "", 13);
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
  const int end = viewport_ > 0 ? std::min(rowCount(), offset_ + viewport_) : rowCount();
  for (int i = offset_; i < end; ++i) {
    const auto& item = items_[i];
    const std::string line = item.isHeader ? headerLine(item) : connectionLine(item);
    if (i == cursor_) {
      out += selectedStyle.Render(padRight(line, width));
    } else if (i == hoverRow_) {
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
