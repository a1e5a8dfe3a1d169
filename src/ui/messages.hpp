#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/error.hpp"
#include "importer/imported_host.hpp"
#include "model/connection.hpp"
#include "base/scrub.hpp"
#include "store/store.hpp"

namespace vesk::ui {

// The manager's own messages. Each carries copies, never references into the configuration.
// A message holding typed secrets overwrites them when it goes: the loop and the screens copy
// messages on their way, and no copy may leave a secret behind in freed memory.

// Open a session to a saved connection (Enter or a double click on its row).
struct connectMsg {
  model::Connection conn;
};
// Ask whether to delete the connection.
struct deleteConnMsg {
  model::Connection conn;
};
// Open the form on the connection.
struct editConnMsg {
  model::Connection conn;
};
// Open an empty form.
struct newConnMsg {};
// Open the quick connect screen.
struct newQuickMsg {};
// Open a session to a typed target, exactly as typed.
struct quickConnectMsg {
  std::string spec;
};
struct cancelQuickMsg {};
// Store a connection; password and keyPass are secrets typed on the form, empty when none.
struct saveConnMsg {
  model::Connection conn;
  std::string password;
  std::string keyPass;

  ~saveConnMsg() {
    Scrub(password);
    Scrub(keyPass);
  }
};
struct cancelFormMsg {};
// The delete confirmation's answer.
struct confirmDeleteMsg {
  model::Connection conn;
  bool ok = false;
};
// Unlock (or set up) the secret store with this master password.
struct unlockSubmitMsg {
  std::string password;

  ~unlockSubmitMsg() { Scrub(password); }
};
// Give up the save that waits for the master password.
struct unlockCancelMsg {};
// The outcome of an unlock that ran off the message loop; err is absent on success.
struct UnlockDoneMsg {
  std::optional<Error> err;
};
// The outcome of a save or a delete that ran off the message loop: the status line and the
// configuration as it now is, written or not; shared, as messages are copied on their way.
struct StoreDoneMsg {
  std::string status;
  std::shared_ptr<const store::Config> cfg;
};
// Open the import screen ("i" on the list).
struct NewImportMsg {};
// A host another program keeps, as the import screen lists it.
struct ImportRow {
  importer::ImportedHost host;
  std::string source;  // "ssh_config" or "PuTTY": also the group it is saved under
  bool saved = false;  // a saved connection has its host, port and user
  bool checked = false;
};
// Where the import screen's rows come from: a file or PuTTY's sessions.
struct ImportSource {
  std::string source;
  std::string where;  // the file's path, or the registry key
  std::string error;  // why nothing of it can be imported; empty when it was read
  std::vector<std::string> notes;
};
// What the import screen shows, read off the message loop.
struct ImportLoadedMsg {
  std::vector<ImportSource> sources;
  std::vector<ImportRow> rows;
};
// Save the checked rows, in their order.
struct ImportChosenMsg {
  std::vector<ImportRow> rows;
};
// Leave the import screen with nothing changed.
struct ImportCancelMsg {};
// A session child has ended; err is absent when it exited with 0.
struct sessionEndMsg {
  std::string name;
  std::optional<Error> err;
};

}  // namespace vesk::ui
