#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/error.hpp"

namespace vesk::platform {

// The path of the running program's own executable file.
Result<std::string> ExecutablePath();

// How a child process ended.
struct ProcessEnd {
  int64_t exit_code = 0;  // meaningful when `signal` is empty
  std::string signal;     // the killing signal as told ("强制结束(SIGKILL)"); empty for a normal exit
  bool core_dumped = false;
};

// Runs argv[0] with the arguments argv (no shell) on this console: the child inherits standard
// input, output and error, the environment and the working directory. Waits for it to end;
// keyboard interrupts reach the child only, as with system(). Fails when it cannot be started.
Result<ProcessEnd> RunOnConsole(const std::vector<std::string>& argv);

// No error for exit code 0; otherwise "退出码 N" (N in hexadecimal with "0x" from 65536 on),
// or "被信号 NAME 终止" for a child killed by a signal.
std::optional<Error> ProcessEndError(const ProcessEnd& end);

}  // namespace vesk::platform
