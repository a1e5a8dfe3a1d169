/*
 * Checks that an error text starts with `context` and goes on past it; the reason itself is
 * unused.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/system_failure.hpp"

namespace vesk::test {

const char* const kReadingADirectoryFails = "打开";

void ExpectSystemFailure(const std::string& text, const std::string& context, std::errc) {
  EXPECT_THAT(text, ::testing::StartsWith(context));
  EXPECT_GT(text.size(), context.size()) << text;
}

}  // namespace vesk::test
