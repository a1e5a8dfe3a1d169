/*
 * Copies argv as it stands, with no conversion of its bytes.
 */
#include "platform/arguments.hpp"

namespace vesk::platform {

std::vector<std::string> Arguments(int argc, char** argv) {
  return {argv, argv + argc};
}

}  // namespace vesk::platform
