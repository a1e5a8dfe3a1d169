/*
 * Looks up the effective user in the password database; without an entry it returns an empty name.
 */
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include "support/login_name.hpp"

namespace vesk::test {

std::string SystemLoginName() {
  const passwd* pw = ::getpwuid(::geteuid());
  EXPECT_NE(pw, nullptr);
  return pw != nullptr ? pw->pw_name : "";
}

}  // namespace vesk::test
