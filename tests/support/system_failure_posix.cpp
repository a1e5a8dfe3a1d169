/*
 * Checks error texts by exact comparison, so any extra or missing character after `context` fails
 * the test.
 */
#include <gtest/gtest.h>

#include "base/system_text.hpp"
#include "support/system_failure.hpp"

namespace vesk::test {

const char* const kReadingADirectoryFails = "读取";

void ExpectSystemFailure(const std::string& text, const std::string& context, std::errc reason) {
  EXPECT_EQ(text, context + SystemErrorText(static_cast<int>(reason)));
}

}  // namespace vesk::test
