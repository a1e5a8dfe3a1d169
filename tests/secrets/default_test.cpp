// Default chooses once per process, so every case runs the choice in a fresh helper process.
#include <gtest/gtest.h>

#include <filesystem>

#include "command.hpp"
#include "secrets/credstore.hpp"
#include "support/temp_home.hpp"
#include "test_keyring.hpp"

namespace vesk::secrets {
namespace {

TEST(Default, WithoutASessionBusUsesTheSecretsFileInTheDirectory) {
  test::TempDir dir;
  const auto run = test::RunCommand({VESK_DEFAULT_PROBE, dir.path(), "主密码"},
                                    {.unset = {"DBUS_SESSION_BUS_ADDRESS"}, .withStderr = false});
  ASSERT_EQ(run.status, 0);
  EXPECT_EQ(run.output, "加密文件(secrets.enc)\nunlocked\n");
  EXPECT_TRUE(std::filesystem::exists(dir.path() + "/secrets.enc"));
}

TEST(Default, WithTheSecretServiceUsesTheCredentialStore) {
  VESK_REQUIRE_TEST_KEYRING();
  test::TempDir dir;
  const auto run = test::RunCommand({VESK_DEFAULT_PROBE, dir.path(), "主密码"});
  ASSERT_EQ(run.status, 0);
  EXPECT_EQ(run.output, "系统凭据管理器\nunlocked\n");
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
  EXPECT_TRUE(test::ProbeEntryGone());
}

}  // namespace
}  // namespace vesk::secrets
