#include <gtest/gtest.h>

#include "support/system_failure.hpp"

namespace vesk::test {

const char* const kReadingADirectoryFails = "read";

void ExpectSystemFailure(const std::string& text, const std::string& context, std::errc reason) {
  EXPECT_EQ(text, context + std::make_error_code(reason).message());
}

}  // namespace vesk::test
