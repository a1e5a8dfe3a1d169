#pragma once

#include <string>

namespace vesk::runner {

// "vesk connect ID": the session runner for a saved connection. Returns the exit code.
int runConnect(const std::string& id);

// "vesk quick TARGET": the session runner for a typed target; nothing is written back.
int runQuick(const std::string& target);

}  // namespace vesk::runner
