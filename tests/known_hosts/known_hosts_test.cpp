/*
 * Feeds known_hosts text to KnownHosts::Parse and checks what Lookup answers for a host, a port
 * and a key blob. The lookup cases are rows of a table, and each row's text is parsed afresh, so
 * no row depends on another. Two generated keys of different types are shared by the fixture's
 * tests, while hashed entries are checked with the text and keys of the OpenSSH fixtures. The
 * remaining tests check the file and line named in errors, and the wildcard matcher on its own.
 */
#include "known_hosts/known_hosts.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "ssh/openssh_fixtures.hpp"
#include "ssh/test_keys.hpp"

namespace vesk::known_hosts {
namespace {

using test::KeyText;
using ::testing::HasSubstr;

class KnownHostsTest : public ::testing::Test {
 protected:
  // Runs once before the fixture's first test, so the tests share the keys and must not change
  // them.
  static void SetUpTestSuite() {
    a = test::NewPublicKey("ed25519");
    b = test::NewPublicKey("ecdsa");
  }
  static ssh::PublicKey a, b;

  static HostKeyStatus Status(const std::string& text, const std::string& host, int port,
                              const ssh::PublicKey& key) {
    // A parse failure is recorded here and then reported as kUnknown. A row that wants kUnknown
    // therefore still fails when its text does not parse.
    auto hosts = KnownHosts::Parse(text, "known_hosts");
    EXPECT_TRUE(hosts) << hosts.error().Text();
    return hosts ? hosts->Lookup(host, port, key.blob).status : HostKeyStatus::kUnknown;
  }
};
ssh::PublicKey KnownHostsTest::a;
ssh::PublicKey KnownHostsTest::b;

TEST_F(KnownHostsTest, LooksUpHostsByPattern) {
  const std::string text_a = KeyText(a);
  const std::string text_b = KeyText(b);
  struct Case {
    std::string file;
    std::string host;
    int port;
    // True offers key a to the lookup, false offers key b.
    bool key_a;
    HostKeyStatus want;
  };
  using S = HostKeyStatus;
  // A plain pattern covers port 22 only: "*" misses port 2222, which needs "[*]:2222". A negated
  // pattern drops its whole line wherever it stands in the list, so "!bad,*" with key b gives
  // kUnknown, not kChanged. With lines for both a and b, either key is known. A revoked key is
  // refused even if the pattern of its line matches nothing. A @cert-authority line does not count
  // as a host key, so key a is kChanged when the plain line holds b.
  const Case cases[] = {
      {"web01 " + text_a + "\n", "web01", 22, true, S::kKnown},
      {"web01 " + text_a + " a comment\n", "WEB01", 22, true, S::kKnown},
      {"web01 " + text_a + "\n", "web01", 2222, true, S::kUnknown},
      {"web01 " + text_a + "\n", "web02", 22, true, S::kUnknown},
      {"[web01]:2222 " + text_a + "\n", "web01", 2222, true, S::kKnown},
      {"[web01]:2222 " + text_a + "\n", "web01", 22, true, S::kUnknown},
      {"[web01]:2222 " + text_a + "\n", "web01", 2223, true, S::kUnknown},
      {"*.example.com " + text_a + "\n", "a.example.com", 22, true, S::kKnown},
      {"*.example.com " + text_a + "\n", "example.com", 22, true, S::kUnknown},
      {"* " + text_a + "\n", "anything", 2222, true, S::kUnknown},
      {"[*]:2222 " + text_a + "\n", "anything", 2222, true, S::kKnown},
      {"web0? " + text_a + "\n", "web01", 22, true, S::kKnown},
      {"web0? " + text_a + "\n", "web011", 22, true, S::kUnknown},
      {"*,!bad " + text_a + "\n", "good", 22, true, S::kKnown},
      {"*,!bad " + text_a + "\n", "bad", 22, true, S::kUnknown},
      {"!bad,* " + text_a + "\n", "bad", 22, false, S::kUnknown},
      {"a,web01,b " + text_a + "\n", "web01", 22, true, S::kKnown},
      {"fe80::1 " + text_a + "\n", "fe80::1", 22, true, S::kKnown},
      {"[fe80::1]:2222 " + text_a + "\n", "fe80::1", 2222, true, S::kKnown},
      {"web01 " + text_a + "\n", "web01", 22, false, S::kChanged},
      {"web01 " + text_a + "\nweb01 " + text_b + "\n", "web01", 22, false, S::kKnown},
      {"web01 " + text_a + "\nweb01 " + text_b + "\n", "web01", 22, true, S::kKnown},
      {"*.example.com " + text_a + "\n", "x.example.com", 22, false, S::kChanged},
      {"@revoked * " + text_a + "\nweb01 " + text_a + "\n", "web01", 22, true, S::kRevoked},
      {"@revoked nothing-matches " + text_a + "\n", "web01", 22, true, S::kRevoked},
      {"@revoked * " + text_b + "\nweb01 " + text_a + "\n", "web01", 22, true, S::kKnown},
      {"@cert-authority web01 " + text_a + "\n", "web01", 22, true, S::kUnknown},
      {"@cert-authority web01 " + text_a + "\nweb01 " + text_b + "\n", "web01", 22, true,
       S::kChanged},
      {"# comment\n\n   \n\t# indented comment\r\nweb01 " + text_a + "\r\n", "web01", 22, true,
       S::kKnown},
      {"", "web01", 22, true, S::kUnknown},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Status(c.file, c.host, c.port, c.key_a ? a : b), c.want)
        << c.file << " for " << c.host << ":" << c.port;
  }
}

TEST(KnownHosts, ReadsHostsHashedByOpenSsh) {
  const std::string text = test::openssh::kHashedKnownHosts;
  // Makes sure the name is not there in plain text, or the lookups below could pass without
  // matching a hash.
  ASSERT_EQ(text.find("web01"), std::string::npos);
  const std::string ed25519 = test::openssh::kEd25519.Blob();
  const std::string ecdsa = test::openssh::kEcdsa.Blob();

  auto hosts = KnownHosts::Parse(text, "known_hosts");
  ASSERT_TRUE(hosts) << hosts.error().Text();
  EXPECT_EQ(hosts->Lookup("web01", 22, ed25519).status, HostKeyStatus::kKnown);
  EXPECT_EQ(hosts->Lookup("web01", 22, ecdsa).status, HostKeyStatus::kChanged);
  // The same key was kChanged on port 22 just above, so the port takes part in matching a hashed
  // entry.
  EXPECT_EQ(hosts->Lookup("web01", 2222, ecdsa).status, HostKeyStatus::kKnown);
  EXPECT_EQ(hosts->Lookup("web02", 22, ed25519).status, HostKeyStatus::kUnknown);
}

TEST_F(KnownHostsTest, MalformedLineNamesFileAndLine) {
  const std::string text_a = KeyText(a);
  const std::string good = "# ok\nweb01 " + text_a + "\n";
  // Each entry breaks one rule: a missing key, a missing or undecodable blob, a type word that
  // differs from the blob's own type, an unknown marker, a missing field after @revoked, and
  // hashed names with bad parts. The "|2|" entry has two well-formed 20-byte parts, so only its
  // version can be at fault; the last one has a 5-byte hash.
  const std::string bad[] = {
      "web01",
      "web01 ssh-ed25519",
      "web01 ssh-ed25519 !!!not-base64!!!",
      "web01 ssh-rsa " + Base64Encode(a.blob),
      "@bogus web01 " + text_a,
      "@revoked " + text_a.substr(0, text_a.find(' ')),
      "|1|abc|def " + text_a,
      "|2|" + Base64Encode(std::string(20, 'x')) + "|" + Base64Encode(std::string(20, 'y')) + " " +
          text_a,
      "|1|" + Base64Encode(std::string(20, 'x')) + "|" + Base64Encode("short") + " " + text_a,
  };
  for (const auto& line : bad) {
    // A good line follows the bad one: a single malformed line fails the whole parse instead of
    // being skipped.
    auto hosts = KnownHosts::Parse(good + line + "\nweb02 " + text_a + "\n", "/h/known_hosts");
    ASSERT_FALSE(hosts) << line;
    EXPECT_THAT(hosts.error().Text(), HasSubstr("/h/known_hosts 第 3 行")) << line;
  }
}

TEST_F(KnownHostsTest, RevokedErrorNamesTheEntry) {
  auto hosts = KnownHosts::Parse("\n@revoked * " + KeyText(a) + "\n", "/h/kh");
  ASSERT_TRUE(hosts);
  auto match = hosts->Lookup("web01", 22, a.blob);
  ASSERT_EQ(match.status, HostKeyStatus::kRevoked);
  EXPECT_EQ(hosts->RevokedError(match).Text(), "主机密钥已被吊销(/h/kh 第 2 行)");
}

TEST(WildcardMatch, MatchesStarAndQuestionMark) {
  EXPECT_TRUE(WildcardMatch("*", ""));
  // The first star takes "XX" and the second "YY". Without the final "c", as in the next check, no
  // split of the text fits.
  EXPECT_TRUE(WildcardMatch("a*b*c", "aXXbYYc"));
  EXPECT_FALSE(WildcardMatch("a*b*c", "aXXbYY"));
  EXPECT_TRUE(WildcardMatch("?", "x"));
  EXPECT_FALSE(WildcardMatch("?", ""));
  EXPECT_TRUE(WildcardMatch("**a", "bbba"));
  // Long pathological inputs stay fast.
  EXPECT_FALSE(WildcardMatch(std::string(50, '*') + "b", std::string(5000, 'a')));
}

}  // namespace
}  // namespace vesk::known_hosts
