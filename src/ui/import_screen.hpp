#pragma once

#include <string>
#include <vector>

#include "tui/cmd.hpp"
#include "tui/msg.hpp"
#include "ui/messages.hpp"

namespace vesk::ui {

// "导入连接": the hosts of ~/.ssh/config (and PuTTY's sessions on Windows), each with what it
// resolves to and what of it is not imported. Space checks a row, "a" all or none, Enter hands
// the checked rows to the shell, Esc leaves. Rows already saved, or that cannot be imported,
// cannot be checked.
class ImportScreen {
 public:
  // A screen that waits for its rows.
  ImportScreen() = default;

  void Loaded(const ImportLoadedMsg& loaded);
  bool Loading() const { return loading_; }
  tui::Cmd Update(const tui::Msg& msg);
  // The screen for a terminal `width` columns wide with `height` lines for it (0: all lines).
  std::string View(int width, int height) const;
  // The lines the screen has, for the page keys.
  void SetHeight(int height);

  const std::vector<ImportRow>& Rows() const { return rows_; }
  int Cursor() const { return cursor_; }
  const std::string& err() const { return err_; }

 private:
  // One screen line, and the row it belongs to (-1 for a source's lines).
  struct Line {
    std::string text;
    int row = -1;
  };
  std::vector<Line> Lines(int width) const;
  void RowLines(int row, int width, std::vector<Line>& out) const;
  void Move(int delta);
  void CheckAll();
  static bool Checkable(const ImportRow& row) { return !row.saved && row.host.error.empty(); }

  bool loading_ = true;
  std::vector<ImportSource> sources_;
  std::vector<ImportRow> rows_;
  int cursor_ = 0;
  int page_ = 1;  // rows one page key moves
  std::string err_;
};

}  // namespace vesk::ui
