#pragma once

#include <string>
#include <vector>

namespace vesk::platform {

// The program's arguments as UTF-8, argv[0] first. Windows hands main() its arguments in the
// console's code page, which cannot hold every character, so they are taken from the wide
// command line there.
std::vector<std::string> Arguments(int argc, char** argv);

}  // namespace vesk::platform
