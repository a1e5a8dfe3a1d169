#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "store/store.hpp"
#include "tui/cmd.hpp"
#include "tui/msg.hpp"

namespace vesk::ui {

// One visible row of the connection list.
struct listItem {
  bool isHeader = false;
  std::string group;  // empty for a connection row in filtered mode
  int connIdx = -1;   // index into the configuration's connections; -1 for a header
};

// The connection list: connections grouped by group with folding, an incremental filter,
// keyboard and mouse selection. It never changes the configuration; actions leave as messages.
class listModel {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;

  explicit listModel(std::shared_ptr<const store::Config> cfg);

  // Recomputes the rows from the configuration, the filter and the folded groups; call it after
  // every change to the configuration.
  void rebuild();
  tui::Cmd Update(const tui::Msg& msg);
  tui::Cmd handleMouse(const tui::Mouse& mouse);
  // The connection index of the cursor row, when it is a connection row.
  std::optional<int> selectedConn() const;
  // The title and the rows for a screen `width` columns wide, each line ended by "\n".
  std::string View(int width) const;

  // Points the list at a newly loaded configuration and rebuilds the rows.
  void SetConfig(std::shared_ptr<const store::Config> cfg);
  // How many rows fit below the title; 0 or less means all of them. When not all rows fit, the
  // list shows a window of them that always holds the cursor row.
  void SetViewport(int rows);
  // The time source for telling a double click; the steady clock unless a test sets another.
  void SetClock(Clock clock) { now_ = std::move(clock); }

  bool filtering() const { return filtering_; }
  const std::string& filter() const { return filter_; }
  const std::vector<listItem>& items() const { return items_; }
  int cursor() const { return cursor_; }
  int hoverRow() const { return hover_row_; }
  int Offset() const { return offset_; }

 private:
  tui::Cmd BrowseKey(const tui::Key& key);
  void FilterKey(const tui::Key& key);
  void ToggleGroup(const std::string& group);
  // Moves the cursor by `delta` rows, stopping at the first and the last row.
  void MoveCursor(int delta);
  // The rows one page key moves: those shown at once.
  int PageRows() const;
  // rebuild for an unchanged configuration: the lower-cased search texts stay valid.
  void ComputeRows();
  // Keeps the cursor row inside the window of shown rows.
  void ScrollToCursor();
  // A command yielding Msg with a copy of the cursor row's connection; none on a header.
  template <typename Msg>
  tui::Cmd SendSelected() const;
  std::string HeaderLine(const listItem& item) const;
  std::string ConnectionLine(const listItem& item) const;
  int RowCount() const { return static_cast<int>(items_.size()); }

  std::shared_ptr<const store::Config> cfg_;
  std::vector<listItem> items_;
  int cursor_ = 0;
  int hover_row_ = -1;
  std::map<std::string, bool> collapsed_;
  std::string filter_;
  // The filter in lower case, kept along with each key: lowering the whole filter for every key
  // would make a long paste take time in the square of its length.
  std::string query_;
  bool filtering_ = false;
  std::chrono::steady_clock::time_point last_click_at_{};
  int last_click_row_ = -1;

  // Each connection's "Name Host Username Group Note" in lower case, made on the first filtered
  // rebuild after a configuration change, so that a keystroke costs one search per connection.
  std::vector<std::string> search_text_;
  // Connections per group in the whole configuration, counted by rebuild for the headers.
  std::unordered_map<std::string, int> group_counts_;
  int viewport_ = 0;
  int offset_ = 0;
  Clock now_ = [] { return std::chrono::steady_clock::now(); };
};

listModel newListModel(std::shared_ptr<const store::Config> cfg);

}  // namespace vesk::ui
