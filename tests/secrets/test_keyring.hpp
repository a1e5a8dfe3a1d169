#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace vesk::test {

// Why the throw-away Secret Service of scripts/with-keyring.sh cannot be used, or nothing. These
// tests write real entries, so they never run against a developer's own keyring.
std::optional<std::string> TestKeyringMissing();
// True where the test command promised a keyring (VESK_TEST_KEYRING=1): a missing one is a failure.
bool TestKeyringRequired();

}  // namespace vesk::test

// Skips the test, with the reason, when no test keyring is running; fails it instead when the
// test command promised one, so that CI cannot pass by skipping.
#define VESK_REQUIRE_TEST_KEYRING()                                \
  do {                                                             \
    if (const auto missing = ::vesk::test::TestKeyringMissing()) { \
      if (::vesk::test::TestKeyringRequired()) FAIL() << *missing; \
      GTEST_SKIP() << *missing;                                    \
    }                                                              \
  } while (0)
