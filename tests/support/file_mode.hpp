#pragma once

#include <string>

namespace vesk::test {

// Expects the permission bits of `path` to be `bits` (0600, 0700). Windows has no permission
// bits to check: a new file takes the access list of its folder, so there this checks nothing.
void ExpectPermissions(const std::string& path, unsigned bits);

}  // namespace vesk::test
