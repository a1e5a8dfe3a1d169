#pragma once

#include <functional>
#include <string>
#include <vector>

#include "base/error.hpp"
#include "console/prompter.hpp"
#include "model/connection.hpp"
#include "runner/session.hpp"
#include "secrets/backend.hpp"

namespace vesk::runner {

// What one run of the session runner works with besides its connection.
struct SessionPlace {
  // The settings directory, found once per run: the secret store and known_hosts live there.
  std::string dir;
  // Writes the connection's last-connected time, on a thread of its own beside the session;
  // empty for a quick target, which is never written back.
  std::function<Result<void>()> record_connected;
  // What each attempt's session works with; only tests change it.
  SessionSettings session;
  // The saved connections the target is reached through, the first one dialled first; none
  // for a direct connection.
  std::vector<model::Connection> hops;
};

// One run of the session runner for `conn`: connects, bridges, and offers to reconnect after a
// failure; the last-connected time is recorded once, from the first authenticated connection on,
// and a failure to record it is reported when that session ends.
// Returns the exit code: 0 for a normal end, 1 otherwise.
int sessionLoop(const SessionPlace& place, model::Connection conn);

// Asks for the master password once when the connection has stored secrets and the store is
// locked; an empty or failed answer, or a wrong password, leaves it locked.
void unlockSecrets(secrets::Backend& secrets, console::Prompter& prompter,
                   const model::Connection& conn);

// One connection attempt: dial (through every hop, each one anew), run `onConnected` once the
// target is authenticated, then the session.
Result<void> connectOnce(console::Prompter& prompter, secrets::Backend* secrets,
                         const std::string& known_hosts_path,
                         const std::function<void()>& onConnected, const model::Connection& conn,
                         const SessionSettings& settings = {},
                         const std::vector<model::Connection>& hops = {});

// True for no error and for the ends of a session that count as normal: end of input, already
// closed, the remote side's exit error, or a missing exit status.
bool isNormalEnd(const Result<void>& end);

}  // namespace vesk::runner
