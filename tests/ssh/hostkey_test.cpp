/*
 * Checks the host key callback against a known_hosts file in a temporary directory: known keys
 * pass silently, unknown ones are put to the user and appended, and changed or revoked ones are
 * refused without a question. The later tests cover the fingerprint and the two ways of writing a
 * host with its port, which the question and the saved line rely on.
 */
#include "ssh/hostkey.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "console/test_console.hpp"
#include "ssh/openssh_fixtures.hpp"
#include "ssh/test_keys.hpp"
#include "support/file_mode.hpp"
#include "support/temp_home.hpp"

namespace vesk::ssh {
namespace {

using ::testing::HasSubstr;

// A missing file reads as an empty string, just like an empty one; a test that has to tell them
// apart asks std::filesystem::exists.
std::string ReadText(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class HostKeyTest : public ::testing::Test {
 protected:
  // The two keys are made once and shared by the suite, so tests must not change them. They are of
  // different types, which lets other stand for a changed key type.
  static void SetUpTestSuite() {
    key = test::NewPublicKey("ed25519");
    other = test::NewPublicKey("ecdsa");
  }
  static PublicKey key, other;

  test::TempDir dir_;
  std::string path_ = dir_.Path() + "/settings/.vesk/known_hosts";
  test::TestConsole console_;

  // Builds a new callback for every check, so the file is read again and a key saved by one check
  // is known to the next.
  Result<void> Check(const HostPort& host, const PublicKey& k) {
    auto check = hostKeyCallback(path_, console_.Prompter());
    EXPECT_TRUE(check) << check.error().Text();
    if (!check) return Fail(check.error());
    return (*check)(host, k);
  }
};
PublicKey HostKeyTest::key;
PublicKey HostKeyTest::other;

TEST_F(HostKeyTest, CreatesDirectoryAndEmptyFile) {
  ASSERT_TRUE(hostKeyCallback(path_, console_.Prompter()));
  test::ExpectPermissions(dir_.Path() + "/settings", 0700);
  test::ExpectPermissions(dir_.Path() + "/settings/.vesk", 0700);
  test::ExpectPermissions(path_, 0600);
  EXPECT_EQ(ReadText(path_), "");
}

TEST_F(HostKeyTest, UnknownHostIsAskedAndAppendedWithTheNormalisedHost) {
  struct Case {
    HostPort dialed;
    std::string address;
    std::string host;
  };
  const std::vector<Case> cases = {
      {{"web01", 22}, "web01:22", "web01"},
      {{"web01", 2222}, "web01:2222", "[web01]:2222"},
      {{"fe80::1", 22}, "[fe80::1]:22", "fe80::1"},
      {{"fe80::1", 2222}, "[fe80::1]:2222", "[fe80::1]:2222"},
      {{"10.0.0.5", 22}, "10.0.0.5:22", "10.0.0.5"},
  };
  // Grows by one line per host, so each comparison also proves that the earlier entries were kept.
  std::string expected;
  for (const auto& c : cases) {
    console_.Type("y\n");
    testing::internal::CaptureStderr();
    auto accepted = Check(c.dialed, key);
    const std::string saved = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(accepted) << accepted.error().Text();
    // The question shows the dialed address with its port, while the file gets the normalised
    // host: fe80::1 on port 22 is asked about as [fe80::1]:22 and saved as fe80::1.
    EXPECT_EQ(console_.Shown(), "未知主机 " + c.address + ",指纹 " + Fingerprint(key.blob) +
                                    "\n是否信任并保存该主机密钥? [y/N]: ");
    EXPECT_EQ(saved, "主机密钥已保存至 " + path_ + "\n");
    expected += c.host + " ssh-ed25519 " + Base64Encode(key.blob) + "\n";
    EXPECT_EQ(ReadText(path_), expected);
  }
  // Known now: nothing asked, nothing written.
  for (const auto& c : cases) {
    EXPECT_TRUE(Check(c.dialed, key)) << c.address;
  }
  EXPECT_EQ(console_.Shown(), "");
  EXPECT_EQ(ReadText(path_), expected);
}

TEST_F(HostKeyTest, RefusedUnknownKeyLeavesTheFileAlone) {
  // An empty line takes the default, N, and a longer text that merely starts with yes is not
  // consent either.
  for (const std::string answer : {"n\n", "\n", "yes please\n"}) {
    console_.Type(answer);
    auto refused = Check({"web01", 22}, key);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().Text(), "用户拒绝信任该主机密钥");
  }
  // When the input has ended there is nobody to agree, which counts as a refusal.
  console_.EndInput();
  EXPECT_FALSE(Check({"web01", 22}, key));
  EXPECT_EQ(ReadText(path_), "");
}

TEST_F(HostKeyTest, ChangedKeyIsRefusedWithoutAQuestion) {
  test::WriteText(path_, "web01 " + test::KeyText(key) + "\n");
  // One key of another type and one of the same type with different bytes: both conflict with the
  // record.
  for (const auto& presented : {other, test::NewPublicKey("ed25519")}) {
    auto refused = Check({"web01", 22}, presented);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().Text(),
              "警告: web01:22 的主机密钥与记录不符,可能是中间人攻击,已拒绝连接");
  }
  EXPECT_EQ(console_.Shown(), "");
  EXPECT_EQ(ReadText(path_), "web01 " + test::KeyText(key) + "\n");
  // Another port is another host.
  console_.Type("n\n");
  EXPECT_EQ(Check({"web01", 2222}, key).error().Text(), "用户拒绝信任该主机密钥");
}

TEST_F(HostKeyTest, RevokedKeyIsRefused) {
  // The second line lists the same key as valid for web01, so the test shows that the revocation
  // wins over a match.
  test::WriteText(path_,
                  "@revoked * " + test::KeyText(key) + "\nweb01 " + test::KeyText(key) + "\n");
  auto refused = Check({"web01", 22}, key);
  ASSERT_FALSE(refused);
  EXPECT_THAT(refused.error().Text(), HasSubstr("吊销"));
  EXPECT_EQ(console_.Shown(), "");
}

TEST_F(HostKeyTest, MalformedFileFailsToLoad) {
  test::WriteText(path_, "# hosts\nweb01\n");
  auto check = hostKeyCallback(path_, console_.Prompter());
  ASSERT_FALSE(check);
  EXPECT_EQ(check.error().Text().rfind("加载 known_hosts 失败: ", 0), 0u) << check.error().Text();
  EXPECT_THAT(check.error().Text(), HasSubstr(path_ + " 第 2 行"));
}

TEST_F(HostKeyTest, AppendStartsANewLineWhenTheFileLacksOne) {
  const std::string first = "web02 " + test::KeyText(other);
  // Without an added line break, the new entry would run into the end of web02's key and spoil
  // both.
  test::WriteText(path_, first);
  console_.Type("y\n");
  testing::internal::CaptureStderr();
  ASSERT_TRUE(Check({"web01", 22}, key));
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(ReadText(path_), first + "\nweb01 " + test::KeyText(key) + "\n");
}

TEST_F(HostKeyTest, FailedSaveRefusesTheKeyAndCreatesNothing) {
  auto check = hostKeyCallback(path_, console_.Prompter());
  ASSERT_TRUE(check);
  // The callback has already loaded the file, so removing it now leaves the check working and
  // makes just the save fail. A yes that cannot be saved has to end as a refusal.
  ASSERT_TRUE(std::filesystem::remove(path_));
  console_.Type("y\n");
  auto refused = (*check)({"web01", 22}, key);
  ASSERT_FALSE(refused);
  EXPECT_THAT(refused.error().Text(), HasSubstr(path_));
  EXPECT_FALSE(std::filesystem::exists(path_));
}

TEST(Fingerprint, MatchesOpenSsh) {
  for (const auto& key : {test::openssh::kEd25519, test::openssh::kEcdsa, test::openssh::kRsa}) {
    const std::string fp = Fingerprint(key.Blob());
    // "SHA256:" takes 7 characters, and the 32 bytes of the hash take 43 in Base64 without
    // padding.
    EXPECT_EQ(fp.size(), 7u + 43u);
    EXPECT_EQ(fp, key.fingerprint) << key.public_line;
  }
}

// Port 22 is the default and is left out, so even an IPv6 host then stands without brackets; with
// another port every host gets them.
TEST(NormalizeHost, DropsPort22AndBracketsOthers) {
  const std::pair<HostPort, std::string> cases[] = {
      {{"10.0.0.5", 22}, "10.0.0.5"},
      {{"web01", 2222}, "[web01]:2222"},
      {{"fe80::1", 22}, "fe80::1"},
      {{"fe80::1", 2222}, "[fe80::1]:2222"},
      // A hand-edited host that no address text could be split back into.
      {{"web]01", 2222}, "[web]01]:2222"},
  };
  for (const auto& [host, field] : cases) EXPECT_EQ(NormalizeHost(host), field) << host.host;
}

// Unlike the known_hosts form, the address keeps port 22, and a host without a colon stays bare.
TEST(HostPort, AddressBracketsOnlyHostsWithColons) {
  EXPECT_EQ((HostPort{"web01", 22}).Address(), "web01:22");
  EXPECT_EQ((HostPort{"fe80::1", 2222}).Address(), "[fe80::1]:2222");
}

}  // namespace
}  // namespace vesk::ssh
