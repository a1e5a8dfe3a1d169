/*
 * Reads USERNAME through GetEnv; an unset variable yields an empty name.
 */
#include <gtest/gtest.h>

#include "support/env.hpp"
#include "support/login_name.hpp"

namespace vesk::test {

std::string SystemLoginName() {
  const auto name = GetEnv("USERNAME");
  EXPECT_TRUE(name.has_value());
  return name.value_or("");
}

}  // namespace vesk::test
