#pragma once

#include <string>
#include <vector>

#include "base/error.hpp"

namespace vesk::platform {

// The command line that gives a child exactly `argv` under the rules of CommandLineToArgvW and
// the C runtime: every argument, empty ones and those with blanks, quotes or backslashes
// included, arrives unchanged as one argument. The program name (argv[0]) is always quoted and
// cannot hold a quote, which no Windows path does.
Result<std::string> CommandLine(const std::vector<std::string>& argv);

}  // namespace vesk::platform
