#pragma once

#include <string>

#include "model/connection.hpp"
#include "tui/cmd.hpp"
#include "tui/msg.hpp"

namespace vesk::ui {

// Asks whether to delete one connection; the answer leaves as a confirmDeleteMsg carrying the
// whole record, so that the shell can remove it and the secrets its references name.
class confirmModel {
 public:
  confirmModel() = default;
  explicit confirmModel(model::Connection conn) : conn_(std::move(conn)) {}

  // Never changes the model; only the command depends on the key.
  tui::Cmd Update(const tui::Msg& msg) const;
  std::string View() const;

  const model::Connection& conn() const { return conn_; }

 private:
  model::Connection conn_;
};

}  // namespace vesk::ui
