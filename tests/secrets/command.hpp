#pragma once

#include <string>
#include <vector>

namespace vesk::test {

struct CommandResult {
  int status = -1;     // exit status, or -1 when the program did not exit normally
  std::string output;  // standard output, and standard error when asked for
};

struct CommandOptions {
  std::vector<std::string> unset;  // environment variables the child must not see
  bool with_stderr = false;        // collect standard error into the output too
};

// Runs a program without a shell and collects what it writes.
CommandResult RunCommand(const std::vector<std::string>& argv, const CommandOptions& options = {});

}  // namespace vesk::test
