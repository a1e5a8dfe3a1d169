/*
 * Compares HomeDir and LoginName with the process environment, replacing USERPROFILE during a test
 * and restoring it afterwards.
 */
#include "platform/user.hpp"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <optional>

#include "base/wide_windows.hpp"

namespace vesk::platform {
namespace {

// Sets USERPROFILE for the object's lifetime.
class Profile {
 public:
  explicit Profile(const wchar_t* value) {
    // Copied now, since the _wputenv_s call below can invalidate the pointer.
    if (const wchar_t* old = ::_wgetenv(L"USERPROFILE")) saved_ = old;
    ::_wputenv_s(L"USERPROFILE", value);
  }
  // An empty value removes the variable, so one that began unset ends unset.
  ~Profile() { ::_wputenv_s(L"USERPROFILE", saved_ ? saved_->c_str() : L""); }

 private:
  std::optional<std::wstring> saved_;
};

TEST(HomeDir, IsUserProfileInUtf8) {
  Profile profile(L"C:\\Users\\张三 Li");
  auto home = HomeDir();
  ASSERT_TRUE(home.has_value()) << home.error().Text();
  EXPECT_EQ(*home, "C:\\Users\\张三 Li");
}

TEST(HomeDir, FailsWithoutUserProfile) {
  Profile profile(L"");
  EXPECT_FALSE(HomeDir().has_value());
}

TEST(LoginName, IsTheLoggedOnUser) {
  auto name = LoginName();
  ASSERT_TRUE(name.has_value()) << name.error().Text();
  const wchar_t* expected = ::_wgetenv(L"USERNAME");
  // Stops here if USERNAME is unset, so Narrow never gets a null pointer.
  ASSERT_NE(expected, nullptr);
  EXPECT_EQ(*name, Narrow(expected));
  EXPECT_FALSE(name->empty());
}

}  // namespace
}  // namespace vesk::platform
