// Default chooses once per process, so every case runs the choice in a fresh helper process.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "command.hpp"
#include "secrets/credstore.hpp"
#include "support/temp_home.hpp"
#include "test_keyring.hpp"

namespace vesk::secrets {
namespace {

using ::testing::HasSubstr;

// True once no probe entry is stored. Other test processes may run vesk against the same test
// keyring, so an entry seen for a moment is given a little time to go.
bool ProbeEntryGone() {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  for (;;) {
    const auto read = credstore::ReadEntry("vesk", "probe-availability");
    if (!read && read.error().Is(ErrorKind::kSecretNotFound)) return true;
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

TEST(Default, WithoutASessionBusUsesTheSecretsFileInTheDirectory) {
  test::TempDir dir;
  const auto run = test::RunCommand({VESK_DEFAULT_PROBE, dir.Path(), "主密码"},
                                    {.unset = {"DBUS_SESSION_BUS_ADDRESS"}, .with_stderr = false});
  ASSERT_EQ(run.status, 0);
  EXPECT_EQ(run.output, "加密文件(secrets.enc)\nunlocked\n");
  EXPECT_TRUE(std::filesystem::exists(dir.Path() + "/secrets.enc"));
}

TEST(Default, NeverHasTheBusStartAKeyringDaemon) {
  // A private bus on which gnome-keyring could be started on demand but is not running; after
  // the choice, the bus is asked whether anyone owns the Secret Service name now.
  test::TempHome home;
  const std::string script =
      "\"$1\" \"$2\" 主密码 && /usr/bin/dbus-send --session --print-reply "
      "--dest=org.freedesktop.DBus /org/freedesktop/DBus org.freedesktop.DBus.NameHasOwner "
      "string:org.freedesktop.secrets";
  const auto run = test::RunCommand({"/usr/bin/dbus-run-session", "--", "/bin/sh", "-c", script,
                                     "sh", VESK_DEFAULT_PROBE, home.Path()});
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(run.output.rfind("加密文件(secrets.enc)\nunlocked\n", 0), 0u) << run.output;
  EXPECT_THAT(run.output, HasSubstr("boolean false"));
}

TEST(Default, GivesUpOnASecretServiceThatDoesNotAnswer) {
  // The daemon owns the name but is stopped, so every call to it waits; the probe must give up
  // on its own deadline and choose the file.
  test::TempHome home;
  const std::string script = R"(
    /usr/bin/gnome-keyring-daemon --foreground --components=secrets >/dev/null 2>&1 &
    daemon=$!
    owned() {
      /usr/bin/dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
        org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets | grep -q 'boolean true'
    }
    tries=0
    until owned; do
      tries=$((tries + 1)); [ $tries -gt 200 ] && { kill $daemon; exit 3; }
      sleep 0.05
    done
    kill -STOP $daemon
    "$1" "$2" 主密码; status=$?
    kill -CONT $daemon; kill $daemon; wait $daemon
    exit $status)";
  const auto run = test::RunCommand({"/usr/bin/dbus-run-session", "--", "/bin/sh", "-c", script,
                                     "sh", VESK_DEFAULT_PROBE, home.Path()});
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(run.output, "加密文件(secrets.enc)\nunlocked\n");
}

TEST(Default, WithTheSecretServiceUsesTheCredentialStore) {
  VESK_REQUIRE_TEST_KEYRING();
  test::TempDir dir;
  const auto run = test::RunCommand({VESK_DEFAULT_PROBE, dir.Path(), "主密码"});
  ASSERT_EQ(run.status, 0);
  EXPECT_EQ(run.output, "系统凭据管理器\nunlocked\n");
  EXPECT_TRUE(std::filesystem::is_empty(dir.Path()));
  EXPECT_TRUE(ProbeEntryGone());
}

}  // namespace
}  // namespace vesk::secrets
