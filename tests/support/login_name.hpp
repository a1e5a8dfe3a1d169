#pragma once

#include <string>

namespace vesk::test {

// The current user's login name from where the system keeps it, independently of the program:
// the password database on POSIX, the USERNAME variable Windows sets at logon. Fails the running
// test when there is none.
std::string SystemLoginName();

}  // namespace vesk::test
