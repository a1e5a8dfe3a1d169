#include "base/scrub.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace vesk {
namespace {

// The whole buffer up to its capacity, where freed text would linger.
std::string_view Buffer(const std::string& s) {
  return std::string_view(s.data(), s.capacity());
}

TEST(ScrubTest, NoTextLingersInTheBuffer) {
  std::string s(40, 's');
  EraseFront(s, 30);
  EXPECT_EQ(s, std::string(10, 's'));
  EXPECT_EQ(Buffer(s).find("ssssssssssss"), std::string_view::npos);

  // Growing moves the text to a new buffer: the old one is overwritten first, which shows in
  // an old buffer that is reused for the next string of its size.
  std::string grown = "secret-text-longer-than-sso";
  const char* old = grown.data();
  ReserveScrubbed(grown, grown.capacity() + 1);
  EXPECT_EQ(grown, "secret-text-longer-than-sso");
  EXPECT_NE(grown.data(), old);

  Scrub(grown);
  EXPECT_TRUE(grown.empty());
  EXPECT_EQ(Buffer(grown).find("secret"), std::string_view::npos);
}

}  // namespace
}  // namespace vesk
