#include "platform/random.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace vesk::platform {
namespace {

// A source that filled only the first part of a large request (short reads) would leave the
// rest as it was: zero. 64 zero bytes in a row from a real source do not happen.
TEST(FillRandom, FillsEveryByteOfSmallAndLargeRequests) {
  for (const size_t size : {size_t{64}, size_t{4096}, size_t{3} << 20}) {
    SCOPED_TRACE(size);
    std::vector<unsigned char> first(size), second(size);
    FillRandom(first);
    FillRandom(second);
    const auto tail = [](const std::vector<unsigned char>& v) {
      return std::vector<unsigned char>(v.end() - 64, v.end());
    };
    EXPECT_NE(tail(first), std::vector<unsigned char>(64, 0));
    EXPECT_NE(first, second);
  }
}

}  // namespace
}  // namespace vesk::platform
