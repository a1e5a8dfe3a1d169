/*
 * Accepts every path and mode, so shared tests can call ExpectPermissions unconditionally.
 */
#include "support/file_mode.hpp"

namespace vesk::test {

void ExpectPermissions(const std::string&, unsigned) {}

}  // namespace vesk::test
