// Default chooses once per process, so every case runs the choice in a fresh helper process.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "command.hpp"
#include "secrets/file_backend.hpp"
#include "secrets/keyring_backend.hpp"
#include "support/temp_home.hpp"
#include "test_keyring.hpp"

namespace vesk::secrets {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

// Where there is no credential store the choice is made at once; this is far under the time a
// store that is there is given, yet far over what the answer takes on a loaded machine.
constexpr auto kAtOnce = keyringBackend::kProbeBound / 5;

// How long Default took, in milliseconds, from the helper's output with --time: the line after
// the name and, where a master password was given, the unlock (line 0 is the first).
std::chrono::milliseconds DefaultTook(const std::string& output, int line) {
  std::istringstream lines(output);
  std::string text;
  for (int i = 0; i <= line; ++i) std::getline(lines, text);
  return std::chrono::milliseconds(std::atol(text.c_str()));
}

// A gnome-keyring of its own on a private bus, unlocked and serving; "$1" is the probe helper,
// "$2" the directory for the store's files and for the helper. The daemon must not find the test
// command's own keyring through the inherited control directory and hand over to it.
constexpr const char* kOwnKeyring = R"(
    unset GNOME_KEYRING_CONTROL
    export XDG_DATA_HOME="$2/data" XDG_RUNTIME_DIR="$2/run"
    mkdir -p "$XDG_DATA_HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
    printf pw | /usr/bin/gnome-keyring-daemon --foreground --unlock --components=secrets \
      --control-directory="$XDG_RUNTIME_DIR/keyring" >/dev/null 2>&1 &
    daemon=$!
    # Served by this daemon, not by one the bus started on demand.
    ours() {
      /usr/bin/dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
        org.freedesktop.DBus.GetConnectionUnixProcessID string:org.freedesktop.secrets 2>/dev/null |
        grep -q "uint32 $daemon\$"
    }
    tries=0
    until ours; do
      tries=$((tries + 1))
      [ $tries -gt 400 ] && { echo "the test keyring did not start"; kill $daemon; exit 3; }
      sleep 0.05
    done
)";

test::CommandResult OnOwnKeyring(const std::string& then, const std::string& dir) {
  return test::RunCommand({"/usr/bin/dbus-run-session", "--", "/bin/sh", "-c",
                           std::string(kOwnKeyring) + then, "sh", VESK_DEFAULT_PROBE, dir});
}

TEST(Default, WithoutASessionBusUsesTheSecretsFileAtOnce) {
  test::TempDir dir;
  const auto run = test::RunCommand({VESK_DEFAULT_PROBE, "--time", dir.Path(), "主密码"},
                                    {.unset = {"DBUS_SESSION_BUS_ADDRESS"}, .with_stderr = false});
  ASSERT_EQ(run.status, 0);
  EXPECT_THAT(run.output, StartsWith("加密文件(secrets.enc)\nunlocked\n"));
  EXPECT_LT(DefaultTook(run.output, 2), kAtOnce) << run.output;
  EXPECT_TRUE(std::filesystem::exists(dir.Path() + "/secrets.enc"));
}

TEST(Default, WhereNobodyServesTheSecretServiceUsesTheFileAtOnceAndStartsNoDaemon) {
  // A private bus on which gnome-keyring could be started on demand but is not running; after
  // the choice, the bus is asked whether anyone owns the Secret Service name now.
  test::TempHome home;
  const std::string script =
      "\"$1\" --time \"$2\" 主密码 && /usr/bin/dbus-send --session --print-reply "
      "--dest=org.freedesktop.DBus /org/freedesktop/DBus org.freedesktop.DBus.NameHasOwner "
      "string:org.freedesktop.secrets";
  const auto run = test::RunCommand({"/usr/bin/dbus-run-session", "--", "/bin/sh", "-c", script,
                                     "sh", VESK_DEFAULT_PROBE, home.Path()});
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_THAT(run.output, StartsWith("加密文件(secrets.enc)\nunlocked\n"));
  EXPECT_THAT(run.output, HasSubstr("boolean false"));
  EXPECT_LT(DefaultTook(run.output, 2), kAtOnce) << run.output;
}

TEST(Default, WaitsForASecretServiceThatIsSlowToAnswer) {
  // The daemon is stopped while the probe runs and goes on two seconds later, as a keyring busy
  // with many clients or still starting would answer late.
  test::TempHome home;
  const auto run = OnOwnKeyring(R"(
    kill -STOP $daemon
    "$1" --time "$2" > "$2/probe.out" & probe=$!
    sleep 2
    kill -CONT $daemon
    wait $probe; status=$?
    kill $daemon; wait $daemon
    cat "$2/probe.out"
    exit $status)",
                                home.Path());
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_THAT(run.output, StartsWith("系统凭据管理器\n"));
  // It waited for the daemon; its clock starts only once it has started, while the sleep runs.
  EXPECT_GE(DefaultTook(run.output, 1), std::chrono::milliseconds(1500)) << run.output;
}

TEST(Default, GivesUpOnASecretServiceThatDoesNotAnswer) {
  // The daemon owns the name but stays stopped, so every call to it waits; the probe gives up at
  // its bound and chooses the file.
  test::TempHome home;
  const auto run = OnOwnKeyring(R"(
    kill -STOP $daemon
    "$1" --time "$2" 主密码; status=$?
    kill -CONT $daemon; kill $daemon; wait $daemon
    exit $status)",
                                home.Path());
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_THAT(run.output, StartsWith("加密文件(secrets.enc)\nunlocked\n"));
  EXPECT_GE(DefaultTook(run.output, 2), keyringBackend::kProbeBound) << run.output;
}

TEST(Default, WithTheSecretServiceUsesTheCredentialStoreAndLeavesNoProbeEntry) {
  // On a keyring of its own: where other tests run vesk beside it, their probe entries come and go.
  test::TempHome home;
  const auto run = OnOwnKeyring(R"(
    mkdir "$2/settings"
    "$1" "$2/settings" 主密码; status=$?
    /usr/bin/secret-tool lookup service vesk reference probe-availability || echo "no probe entry"
    kill $daemon; wait $daemon
    exit $status)",
                                home.Path());
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(run.output, "系统凭据管理器\nunlocked\nno probe entry\n");
  EXPECT_TRUE(std::filesystem::is_empty(home.Path() + "/settings"));
}

// An earlier run without the keyring saved the secret in the file: with the keyring chosen, the
// secret is asked for the file's master password and then found there.
TEST(Default, ASecretInTheFileIsFoundWhenTheKeyringIsChosen) {
  VESK_REQUIRE_TEST_KEYRING();
  test::TempDir dir;
  {
    auto file = newFileBackend(dir.Path() + "/secrets.enc");
    ASSERT_TRUE(file->Unlock("主密码"));
    ASSERT_TRUE(file->Put("c0ffee", "来自文件"));
  }
  const auto run = test::RunCommand({VESK_DEFAULT_PROBE, dir.Path(), "主密码", "c0ffee"});
  ASSERT_EQ(run.status, 0);
  EXPECT_EQ(run.output, "系统凭据管理器\n" + ErrSecretLocked().Text() + "\nunlocked\n来自文件\n");

  // A wrong master password leaves the file locked, and a reference stored nowhere is not found.
  const auto wrong = test::RunCommand({VESK_DEFAULT_PROBE, dir.Path(), "错的", "c0ffee"});
  EXPECT_EQ(wrong.output, "系统凭据管理器\n" + ErrSecretLocked().Text() + "\n主密码不正确\n" +
                              ErrSecretLocked().Text() + "\n");
  const auto absent = test::RunCommand({VESK_DEFAULT_PROBE, dir.Path(), "主密码", "absent"});
  EXPECT_EQ(absent.output, "系统凭据管理器\n" + ErrSecretLocked().Text() + "\nunlocked\n" +
                               ErrSecretNotFound().Text() + "\n");
}

}  // namespace
}  // namespace vesk::secrets
