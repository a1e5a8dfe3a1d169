/*
 * Feeds known_hosts text to the parser and checks either the status Lookup gives a host, port and
 * key, or the file and line an error names. Two keys of different types, made once for the
 * fixture, play the key on record and the key presented. Hashed entries are checked against pinned
 * OpenSSH output, since agreement with another implementation is the point there, and
 * WildcardMatch is also tested by itself.
 */
#include "sshclient/known_hosts.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "openssh_fixtures.hpp"
#include "test_keys.hpp"

namespace vesk::sshclient {
namespace {

using test::KeyText;
using ::testing::HasSubstr;

class KnownHostsTest : public ::testing::Test {
 protected:
  // Runs once before the first test of this fixture, so the tests share both keys and must not
  // change them.
  static void SetUpTestSuite() {
    a = test::NewPublicKey("ed25519");
    b = test::NewPublicKey("ecdsa");
  }
  static PublicKey a, b;

  static HostKeyStatus Status(const std::string& text, const std::string& host, int port,
                              const PublicKey& key) {
    // A parse failure is reported here and then returned as Unknown, so a case that expects
    // Unknown cannot pass on text that did not parse.
    auto hosts = KnownHosts::Parse(text, "known_hosts");
    EXPECT_TRUE(hosts) << hosts.error().text();
    return hosts ? hosts->Lookup(host, port, key.blob).status : HostKeyStatus::Unknown;
  }
};
// Static members need a definition outside the class; they hold no key until SetUpTestSuite has
// run.
PublicKey KnownHostsTest::a;
PublicKey KnownHostsTest::b;

TEST_F(KnownHostsTest, LooksUpHostsByPattern) {
  const std::string A = KeyText(a);
  const std::string B = KeyText(b);
  struct Case {
    std::string file;
    std::string host;
    int port;
    // True presents key a, false presents b. With a file that records only a, false is the case of
    // a server whose key differs.
    bool keyA;
    HostKeyStatus want;
  };
  using S = HostKeyStatus;
  // A bare pattern covers port 22 only, so "*" misses port 2222 and "[*]:2222" is needed. A
  // negated match rules the line out wherever it stands in the list. Changed needs a matching line
  // and no matching line with the presented key: with A and B both on record for web01, either is
  // Known. Revocation looks at the key and ignores the hosts. An authority line is not a host key:
  // with A as authority and B as host key, presenting A is Changed because of B.
  const Case cases[] = {
      {"web01 " + A + "\n", "web01", 22, true, S::Known},
      {"web01 " + A + " a comment\n", "WEB01", 22, true, S::Known},
      {"web01 " + A + "\n", "web01", 2222, true, S::Unknown},
      {"web01 " + A + "\n", "web02", 22, true, S::Unknown},
      {"[web01]:2222 " + A + "\n", "web01", 2222, true, S::Known},
      {"[web01]:2222 " + A + "\n", "web01", 22, true, S::Unknown},
      {"[web01]:2222 " + A + "\n", "web01", 2223, true, S::Unknown},
      {"*.example.com " + A + "\n", "a.example.com", 22, true, S::Known},
      {"*.example.com " + A + "\n", "example.com", 22, true, S::Unknown},
      {"* " + A + "\n", "anything", 2222, true, S::Unknown},
      {"[*]:2222 " + A + "\n", "anything", 2222, true, S::Known},
      {"web0? " + A + "\n", "web01", 22, true, S::Known},
      {"web0? " + A + "\n", "web011", 22, true, S::Unknown},
      {"*,!bad " + A + "\n", "good", 22, true, S::Known},
      {"*,!bad " + A + "\n", "bad", 22, true, S::Unknown},
      {"!bad,* " + A + "\n", "bad", 22, false, S::Unknown},
      {"a,web01,b " + A + "\n", "web01", 22, true, S::Known},
      {"fe80::1 " + A + "\n", "fe80::1", 22, true, S::Known},
      {"[fe80::1]:2222 " + A + "\n", "fe80::1", 2222, true, S::Known},
      {"web01 " + A + "\n", "web01", 22, false, S::Changed},
      {"web01 " + A + "\nweb01 " + B + "\n", "web01", 22, false, S::Known},
      {"web01 " + A + "\nweb01 " + B + "\n", "web01", 22, true, S::Known},
      {"*.example.com " + A + "\n", "x.example.com", 22, false, S::Changed},
      {"@revoked * " + A + "\nweb01 " + A + "\n", "web01", 22, true, S::Revoked},
      {"@revoked nothing-matches " + A + "\n", "web01", 22, true, S::Revoked},
      {"@revoked * " + B + "\nweb01 " + A + "\n", "web01", 22, true, S::Known},
      {"@cert-authority web01 " + A + "\n", "web01", 22, true, S::Unknown},
      {"@cert-authority web01 " + A + "\nweb01 " + B + "\n", "web01", 22, true, S::Changed},
      {"# comment\n\n   \n\t# indented comment\r\nweb01 " + A + "\r\n", "web01", 22, true,
       S::Known},
      {"", "web01", 22, true, S::Unknown},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Status(c.file, c.host, c.port, c.keyA ? a : b), c.want)
        << c.file << " for " << c.host << ":" << c.port;
  }
}

TEST(KnownHosts, ReadsHostsHashedByOpenSsh) {
  const std::string text = test::openssh::kHashedKnownHosts;
  // Guards the fixture: if the name stood there in plain text, the lookups would pass without any
  // hashing.
  ASSERT_EQ(text.find("web01"), std::string::npos);
  const std::string ed25519 = test::openssh::kEd25519.blob();
  const std::string ecdsa = test::openssh::kEcdsa.blob();

  auto hosts = KnownHosts::Parse(text, "known_hosts");
  ASSERT_TRUE(hosts) << hosts.error().text();
  // The first entry hashes "web01" with the ed25519 key, the second "[web01]:2222" with the ecdsa
  // key. The ecdsa key is therefore Changed on port 22 and Known on port 2222, which shows that
  // the port is part of what is hashed.
  EXPECT_EQ(hosts->Lookup("web01", 22, ed25519).status, HostKeyStatus::Known);
  EXPECT_EQ(hosts->Lookup("web01", 22, ecdsa).status, HostKeyStatus::Changed);
  EXPECT_EQ(hosts->Lookup("web01", 2222, ecdsa).status, HostKeyStatus::Known);
  EXPECT_EQ(hosts->Lookup("web02", 22, ed25519).status, HostKeyStatus::Unknown);
}

TEST_F(KnownHostsTest, MalformedLineNamesFileAndLine) {
  const std::string A = KeyText(a);
  const std::string good = "# ok\nweb01 " + A + "\n";
  // Missing fields, bad base64, a type name that contradicts the type inside the key, an unknown
  // marker, and hashed hosts with an unknown scheme or a hash of the wrong length. SHA-1 hashes
  // are 20 bytes, while "short" gives only 5.
  const std::string bad[] = {
      "web01",
      "web01 ssh-ed25519",
      "web01 ssh-ed25519 !!!not-base64!!!",
      "web01 ssh-rsa " + Base64Encode(a.blob),
      "@bogus web01 " + A,
      "@revoked " + A.substr(0, A.find(' ')),
      "|1|abc|def " + A,
      "|2|" + Base64Encode(std::string(20, 'x')) + "|" + Base64Encode(std::string(20, 'y')) + " " +
          A,
      "|1|" + Base64Encode(std::string(20, 'x')) + "|" + Base64Encode("short") + " " + A,
  };
  for (const auto& line : bad) {
    auto hosts = KnownHosts::Parse(good + line + "\nweb02 " + A + "\n", "/h/known_hosts");
    ASSERT_FALSE(hosts) << line;
    EXPECT_THAT(hosts.error().text(), HasSubstr("/h/known_hosts 第 3 行")) << line;
  }
}

TEST_F(KnownHostsTest, RevokedErrorNamesTheEntry) {
  auto hosts = KnownHosts::Parse("\n@revoked * " + KeyText(a) + "\n", "/h/kh");
  ASSERT_TRUE(hosts);
  auto match = hosts->Lookup("web01", 22, a.blob);
  ASSERT_EQ(match.status, HostKeyStatus::Revoked);
  EXPECT_EQ(hosts->RevokedError(match).text(), "主机密钥已被吊销(/h/kh 第 2 行)");
}

// In "a*b*c" against "aXXbYYc" the stars take "XX" and "YY"; without the final "c" the literal end
// has nothing to match. A star may match nothing, a question mark needs exactly one character.
TEST(WildcardMatch, MatchesStarAndQuestionMark) {
  EXPECT_TRUE(WildcardMatch("*", ""));
  EXPECT_TRUE(WildcardMatch("a*b*c", "aXXbYYc"));
  EXPECT_FALSE(WildcardMatch("a*b*c", "aXXbYY"));
  EXPECT_TRUE(WildcardMatch("?", "x"));
  EXPECT_FALSE(WildcardMatch("?", ""));
  EXPECT_TRUE(WildcardMatch("**a", "bbba"));
  // Long pathological inputs stay fast.
  EXPECT_FALSE(WildcardMatch(std::string(50, '*') + "b", std::string(5000, 'a')));
}

}  // namespace
}  // namespace vesk::sshclient
