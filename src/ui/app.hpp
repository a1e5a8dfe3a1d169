#pragma once

#include <memory>
#include <optional>
#include <string>

#include "secrets/backend.hpp"
#include "store/store.hpp"
#include "tui/model.hpp"
#include "ui/confirm.hpp"
#include "ui/form.hpp"
#include "ui/help_screen.hpp"
#include "ui/import_screen.hpp"
#include "ui/list.hpp"
#include "ui/messages.hpp"
#include "ui/quick.hpp"
#include "ui/unlock.hpp"

namespace vesk::ui {

// The screens of the manager.
enum class view { viewList, viewForm, viewConfirm, viewUnlock, viewQuick };

// What the most recent session was started for, so that "r" can start it again.
struct lastTarget {
  std::string name;  // the connection's name, or the typed target of a quick connection
  bool saved = false;
  std::string id;    // when saved
  std::string spec;  // when not saved, exactly as typed

  bool operator==(const lastTarget&) const = default;
};

// The manager's top-level model: routes every message, starts sessions as child processes of
// this executable and composes the screen from the current screen, the filter line, the status
// line and the key-help bar.
//
// Unlocking, saving and deleting run on a worker (they may take seconds: key derivation, a slow
// credential service, fsync). Meanwhile the manager is busy: the worker alone uses the secret
// store and the settings, the screen follows resizes, Esc gives up a save still waiting for the
// master password, and every other key waits for nothing; a save once started always finishes
// and its outcome is shown.
class App : public tui::Model {
 public:
  App(std::shared_ptr<store::Settings> store, std::shared_ptr<const store::Config> cfg,
      std::shared_ptr<secrets::Backend> secrets);

  tui::Cmd Init() override { return {}; }
  tui::Cmd Update(const tui::Msg& msg) override;
  std::string View() const override;

  // Launches this executable with "connect ID" or "quick SPEC" on the console.
  tui::Cmd startConnect(const lastTarget& target);
  // Stores the typed secrets, then the connection, on a worker; parks the save while the store
  // is locked.
  tui::Cmd handleSave(const saveConnMsg& msg);

  view CurrentView() const { return view_; }
  bool Busy() const { return busy_; }
  const std::string& status() const { return status_; }
  const std::shared_ptr<const store::Config>& cfg() const { return cfg_; }
  const std::optional<saveConnMsg>& pending() const { return pending_; }
  const std::optional<lastTarget>& last() const { return last_; }
  const listModel& list() const { return list_; }
  const formModel& form() const { return form_; }
  const quickModel& quick() const { return quick_; }
  const unlockModel& unlock() const { return unlock_; }
  // The import screen, shown over the list while it is open.
  const std::optional<ImportScreen>& Import() const { return import_; }
  // The key help, shown over the current screen while it is open.
  bool HelpShown() const { return help_.has_value(); }

 private:
  // Handles the messages that change screens, the configuration or the status line; nothing for
  // everything that goes to the current screen instead.
  std::optional<tui::Cmd> Route(const tui::Msg& msg);
  tui::Cmd ScreenUpdate(const tui::Msg& msg);
  tui::Cmd WhileBusy(const tui::Msg& msg);
  tui::Cmd DeleteConnection(const model::Connection& conn);
  tui::Cmd UnlockStore(const std::string& password);
  tui::Cmd Unlocked(const UnlockDoneMsg& done);
  void Stored(const StoreDoneMsg& done);
  void CancelUnlock();
  void DropPending();
  void SessionEnded(const sessionEndMsg& msg);
  tui::Cmd OpenImport();
  tui::Cmd SaveImported(const ImportChosenMsg& chosen);
  // Opens or closes the key help; true when the message was the help's.
  bool HelpKey(const tui::Msg& msg);
  // The keys of the screen shown now.
  ScreenKeys CurrentKeys() const;
  // Everything below the list's rows on the list screen, and below the other screens.
  std::string Footer(int width) const;
  // Tells the list how many rows fit between the title and the footer.
  void FitList();

  std::shared_ptr<store::Settings> store_;
  std::shared_ptr<secrets::Backend> secrets_;
  std::shared_ptr<const store::Config> cfg_;
  view view_ = view::viewList;
  listModel list_;
  formModel form_;
  confirmModel confirm_;
  unlockModel unlock_;
  quickModel quick_;
  std::optional<ImportScreen> import_;
  std::optional<HelpScreen> help_;
  std::optional<saveConnMsg> pending_;
  std::optional<lastTarget> last_;
  // A worker is using store_ and secrets_; it ends with an UnlockDoneMsg or a StoreDoneMsg.
  bool busy_ = false;
  // Esc left the master password screen while its unlock was still running.
  bool unlock_given_up_ = false;
  int width_ = 0;
  int height_ = 0;
  std::string status_;
};

App NewApp(std::shared_ptr<store::Settings> store, std::shared_ptr<const store::Config> cfg,
           std::shared_ptr<secrets::Backend> secrets);

}  // namespace vesk::ui
