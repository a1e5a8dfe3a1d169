/*
 * Decides whether a message belongs to the help overlay or to the screen beneath it, and picks the
 * key table the overlay opens with from the state at that moment.
 */
#include "ui/app.hpp"

namespace vesk::ui {

bool App::HelpKey(const tui::Msg& msg) {
  const auto* key = tui::As<tui::Key>(msg);
  if (help_) {
    if (key != nullptr) {
      help_.reset();
    } else {
      help_->Update(msg);
    }
    return true;
  }
  if (key == nullptr) return false;
  // "?" is the list's only, and only while no filter is being typed: everywhere else it is text.
  const bool on_list = view_ == view::viewList && !import_ && !list_.filtering();
  if (key->type == tui::KeyType::kF1 || (on_list && key->Name() == "?")) {
    help_.emplace(CurrentKeys());
    return true;
  }
  return false;
}

ScreenKeys App::CurrentKeys() const {
  // Tested before view_, because OpenImport sets import_ and leaves view_ naming the screen
  // underneath.
  if (import_) return ImportKeys();
  switch (view_) {
    case view::viewList:
      return list_.filtering() ? FilterKeys() : ListKeys();
    case view::viewForm:
      return form_.Advanced() ? AdvancedKeys() : FormKeys();
    case view::viewConfirm:
      return ConfirmKeys();
    case view::viewUnlock:
      return UnlockKeys();
    case view::viewQuick:
      return QuickKeys();
  }
  return ListKeys();
}

}  // namespace vesk::ui
