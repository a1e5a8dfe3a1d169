#pragma once

#include <string>

#include "runner/session.hpp"

namespace vesk::runner {

// "vesk connect ID": the session runner for a saved connection. Returns the exit code.
// `settings` are the sessions' own; only tests change them.
int runConnect(const std::string& id, const SessionSettings& settings = {});

// "vesk quick TARGET": the session runner for a typed target; nothing is written back.
int runQuick(const std::string& target, const SessionSettings& settings = {});

}  // namespace vesk::runner
