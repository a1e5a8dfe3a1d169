/*
 * Keeps and edits what the form's second page shows: a jump host, a list of forwards and two
 * switches. One focus number covers all rows, with 0 for the jump host, then one per forward, then
 * the switches, so the switches move down as forwards are added. SetSaved supplies the jump hosts
 * to choose from; before it runs choice_ is -1 and the jump host the record was opened with passes
 * through unchanged. Keys alter this state, Lines draws it, and Fill checks it and writes it into
 * a record.
 */
#include "ui/form_advanced.hpp"

#include <algorithm>

#include "base/utf8.hpp"
#include "model/forward.hpp"
#include "model/jump_chain.hpp"
#include "tui/text.hpp"
#include "ui/styles.hpp"

namespace vesk::ui {
namespace {

constexpr int kInputWidth = 40;
constexpr std::string_view kForwardPlaceholder = "如 L 8080:localhost:80 或 D 1080";

tui::TextInput ForwardInput(std::string_view text) {
  tui::TextInput input;
  input.SetWidth(kInputWidth);
  input.SetPlaceholder(std::string(kForwardPlaceholder));
  input.SetValue(text);
  return input;
}

std::string Toggle(bool on) {
  const std::string no = " 否 ";
  const std::string yes = " 是 ";
  return (on ? dimStyle.Render(no) : selectedStyle.Render(no)) + " " +
         (on ? selectedStyle.Render(yes) : dimStyle.Render(yes));
}

}  // namespace

AdvancedPage::AdvancedPage(const model::Connection& opened)
    : kept_jump_(opened.jump),
      forward_only_(opened.forward_only),
      agent_forward_(opened.agent_forward) {
  // Saved entries are taken as text without parsing, so even a malformed one can be opened and
  // corrected; Fill parses them.
  for (const std::string& entry : opened.forwards) forwards_.push_back(ForwardInput(entry));
}

// saved must not be null, as it is dereferenced right away. The choice is rebuilt from the jump
// host the record was opened with, so one made before this call is lost.
void AdvancedPage::SetSaved(std::shared_ptr<const store::Config> saved, const std::string& self) {
  saved_ = std::move(saved);
  self_ = self;
  // Index 0 is "no jump host" with an empty ID, so options_ is never empty from here on and
  // choice_ can start at 0.
  options_ = {{"", "无"}};
  choice_ = 0;
  model::Connection probe;
  probe.ID = self;
  for (const model::Connection& c : saved_->Connections) {
    if (c.ID == self) continue;
    // The probe poses as the edited connection with c as its jump host. If A is being edited and B
    // already jumps through A, the chain would run A, B, A, so B is not offered.
    probe.jump = c.ID;
    // Through c, would the chain come back here or grow past its limit?
    if (!model::ResolveJumps(saved_->Connections, probe)) continue;
    options_.push_back({c.ID, c.Name + " (" + c.Address() + ")"});
  }
  if (kept_jump_.empty()) return;
  const auto kept = std::ranges::find(options_, kept_jump_, &Option::id);
  if (kept == options_.end()) {
    // A jump host no longer offered (deleted, or part of a loop) stays until another is chosen:
    // saving tells what is wrong with it.
    options_.push_back({kept_jump_, "(不可用的连接 " + kept_jump_ + ")"});
    choice_ = static_cast<int>(options_.size()) - 1;
  } else {
    choice_ = static_cast<int>(kept - options_.begin());
  }
}

// Gives indexes into options_, which callers compare with choice_. An empty filter is found in
// every label and narrows nothing.
std::vector<int> AdvancedPage::Narrowed() const {
  std::vector<int> out;
  const std::string query = tui::ToLower(filter_);
  for (size_t i = 0; i < options_.size(); ++i) {
    if (tui::ToLower(options_[i].label).find(query) != std::string::npos) {
      out.push_back(static_cast<int>(i));
    }
  }
  return out;
}

std::vector<std::string> AdvancedPage::Offered() const {
  std::vector<std::string> out;
  for (int i : Narrowed()) out.push_back(options_[i].id);
  return out;
}

void AdvancedPage::Focus(bool on) {
  // Blurs all of them, since after an insertion or removal the input that had the cursor may sit
  // at another index.
  for (auto& input : forwards_) input.Blur();
  if (on && OnForward()) forwards_[focus_ - 1].Focus();
}

void AdvancedPage::MoveFocus(int delta) {
  // With two forwards there are 5 rows: from row 0 with delta -1, (-1 + 5) % 5 gives 4, the agent
  // switch.
  focus_ = ((focus_ + delta) % RowCount() + RowCount()) % RowCount();
  Focus(true);
}

void AdvancedPage::AddForward() {
  // After the focused forward, or after the last one.
  const size_t at = OnForward() ? static_cast<size_t>(focus_) : forwards_.size();
  forwards_.insert(forwards_.begin() + static_cast<std::ptrdiff_t>(at), ForwardInput(""));
  focus_ = static_cast<int>(at) + 1;
  Focus(true);
}

void AdvancedPage::RemoveForward() {
  if (!OnForward()) return;
  forwards_.erase(forwards_.begin() + (focus_ - 1));
  // The next forward has moved up into the focused row. If the last of three was removed, row 3 is
  // now a switch and the focus steps back to 2; if the only one was removed, it stays on row 1,
  // now the first switch.
  if (!OnForward() && focus_ > 1) --focus_;
  Focus(true);
}

tui::Cmd AdvancedPage::Key(const tui::Key& key, const tui::Msg& msg) {
  // Comes first so that h, l and space are text in a forward instead of flipping a switch.
  if (OnForward()) return forwards_[focus_ - 1].Update(msg);
  if (focus_ == 0) {
    JumpKey(key);
    return {};
  }
  const std::string name = key.Name();
  if (name == "left" || name == "right" || name == "h" || name == "l" || name == " ") {
    bool& flag = focus_ == ForwardOnlyRow() ? forward_only_ : agent_forward_;
    // Left and h set no, right and l set yes, whatever the value was; only space inverts it.
    flag = name == "left" || name == "h" ? false : name == "right" || name == "l" ? true : !flag;
  }
  return {};
}

void AdvancedPage::JumpKey(const tui::Key& key) {
  if (choice_ < 0) return;
  const std::string name = key.Name();
  // Only the arrows step here: h and l have to stay available as filter text.
  if (name == "left" || name == "right") {
    const std::vector<int> offered = Narrowed();
    if (offered.empty()) return;
    const auto at = std::ranges::find(offered, choice_);
    const int step = name == "left" ? -1 : 1;
    const int n = static_cast<int>(offered.size());
    const int i = at == offered.end() ? 0 : static_cast<int>(at - offered.begin());
    // Steps within the narrowed list. With offered 0, 3, 5 and 5 chosen, right gives (2 + 1) % 3 =
    // 0, so the choice becomes option 0.
    choice_ = offered[static_cast<size_t>(((i + step) % n + n) % n)];
    return;
  }
  if (key.type == tui::KeyType::kBackspace) {
    DropLastUtf8Char(filter_);
  } else if (key.type == tui::KeyType::kRunes && !key.alt) {
    filter_ += key.Text();
  } else {
    return;
  }
  const std::vector<int> offered = Narrowed();
  // A choice the filter hides moves to the first match. When nothing matches, the earlier choice
  // stands and would still be saved.
  if (!offered.empty() && std::ranges::find(offered, choice_) == offered.end()) {
    choice_ = offered.front();
  }
}

Result<void> AdvancedPage::Fill(model::Connection& conn) const {
  conn.forwards.clear();
  for (const tui::TextInput& input : forwards_) {
    const std::string entry(TrimUnicodeSpace(input.Value()));
    // A row added and left blank is skipped, not reported as malformed.
    if (entry.empty()) continue;
    if (auto parsed = model::ParseForward(entry); !parsed) return Fail(parsed.error());
    // Stores the trimmed text; the parsed result serves only as a check.
    conn.forwards.push_back(entry);
  }
  conn.forward_only = forward_only_;
  conn.agent_forward = agent_forward_;
  // Tested after the blank rows are dropped, so a page with only blank forwards is refused too.
  if (forward_only_ && conn.forwards.empty()) return Fail("仅转发的连接至少要有一条转发");
  conn.jump = choice_ < 0 ? kept_jump_ : options_[choice_].id;
  // The chain is resolved again on saving, because a kept jump host that was no longer offered can
  // still be the choice. Without SetSaved there is no list to resolve it against.
  if (!conn.jump.empty() && saved_ != nullptr) {
    if (auto chain = model::ResolveJumps(saved_->Connections, conn); !chain) {
      return Fail(chain.error());
    }
  }
  return {};
}

std::string AdvancedPage::Prefix(int row) const {
  return row == focus_ ? focusStyle.Render("▸ ") : "  ";
}

std::string AdvancedPage::JumpLine() const {
  std::string line = Prefix(0) + labelStyle.Render("跳板机");
  const std::string chosen = choice_ < 0 ? kept_jump_ : options_[choice_].label;
  line += selectedStyle.Render(" " + chosen + " ");
  if (focus_ != 0) return line;
  const std::vector<int> offered = Narrowed();
  line += dimStyle.Render("   ←/→ 切换(" + std::to_string(offered.size()) + " 个),输入文字筛选");
  if (!filter_.empty()) {
    line += dimStyle.Render(offered.empty() ? "  筛选: " + filter_ + "(没有匹配的连接)"
                                            : "  筛选: " + filter_);
  }
  return line;
}

std::vector<std::string> AdvancedPage::Lines() const {
  std::vector<std::string> out = {JumpLine()};
  for (size_t i = 0; i < forwards_.size(); ++i) {
    const int row = static_cast<int>(i) + 1;
    out.push_back(Prefix(row) + labelStyle.Render("转发 " + std::to_string(row)) +
                  forwards_[i].View());
  }
  if (forwards_.empty()) {
    out.push_back("  " + labelStyle.Render("转发") + dimStyle.Render("无,按 Ctrl+N 添加"));
  }
  out.push_back(Prefix(ForwardOnlyRow()) + labelStyle.Render("仅转发") + Toggle(forward_only_));
  out.push_back(Prefix(AgentRow()) + labelStyle.Render("agent 转发") + Toggle(agent_forward_));
  return out;
}

}  // namespace vesk::ui
