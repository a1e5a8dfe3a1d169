/*
 * Checks that a command carrying a password hands it over when run, and that the wipe callback
 * sees the password once, after the last copy of the command is gone. The optionals let each copy
 * be dropped at a chosen moment.
 */
#include "ui/secret_cmd.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "screen_keys.hpp"
#include "ui/messages.hpp"

namespace vesk::ui {
namespace {

TEST(SecretCmdTest, WipesItsCopyOnceTheLastCommandIsDropped) {
  std::vector<std::string> wiped;
  const auto wipe = [&wiped](unlockSubmitMsg& m) {
    wiped.push_back(m.password);
    m.password.clear();
  };
  std::optional<tui::Cmd> cmd = sendSecret(unlockSubmitMsg{"secret"}, wipe);
  std::optional<tui::Cmd> copy = *cmd;
  EXPECT_EQ(test::yielded<unlockSubmitMsg>(*copy)->password, "secret");
  // Counts entries equal to the password, so a wipe of an already emptied message would not
  // matter.
  EXPECT_EQ(std::count(wiped.begin(), wiped.end(), "secret"), 0);
  cmd.reset();
  EXPECT_EQ(std::count(wiped.begin(), wiped.end(), "secret"), 0);
  copy.reset();
  EXPECT_EQ(std::count(wiped.begin(), wiped.end(), "secret"), 1);
}

}  // namespace
}  // namespace vesk::ui
