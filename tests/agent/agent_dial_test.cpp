// The "agent" kind against OpenSSH's own sshd and ssh-agent, and against agents that misbehave.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>

#include "base/base64.hpp"
#include "console/test_console.hpp"
#include "ssh/client.hpp"
#include "support/env.hpp"
#include "support/ssh/agents.hpp"
#include "support/ssh/sshd.hpp"
#include "support/ssh/test_server.hpp"
#include "support/temp_home.hpp"

namespace vesk::agent {
namespace {

using ::testing::HasSubstr;
using Clock = std::chrono::steady_clock;

// The wire encoding of a .pub line's key.
std::string Blob(const std::string& public_line) {
  // A .pub line reads "type base64 comment", so the key lies between the first and second space.
  // Without a comment the second find gives npos, and substr cuts the huge count down to the end
  // of the line.
  const size_t start = public_line.find(' ') + 1;
  return Base64Decode(public_line.substr(start, public_line.find(' ', start) - start)).value();
}

// The search resumes one byte after each hit, so overlapping hits count too: "aa" is found twice
// in "aaa". The log phrases counted here cannot overlap themselves, so each logged failure counts
// once.
size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// Member order matters: known_hosts_ is built from home_ and auth_sock_ from agent_, so each must
// stay below the member it reads. A test starts a server, calls Trust for its port, puts keys in
// the agent and then dials.
class AgentDialTest : public ::testing::Test {
 protected:
  test::TempHome home_;
  test::TempDir keys_;
  std::string known_hosts_ = home_.Path() + "/.vesk/known_hosts";
  test::TestConsole console_;
  test::SshAgent agent_;
  // Held by pointer so that UseAgentAt can replace it in mid-test. Being declared after agent_, it
  // is also destroyed before the agent whose socket it names.
  std::unique_ptr<test::ScopedEnv> auth_sock_ =
      std::make_unique<test::ScopedEnv>("SSH_AUTH_SOCK", agent_.Socket());

  void UseAgentAt(const std::optional<std::string>& socket) {
    // The old override has to end before the new one begins. Assignment alone would build the new
    // one first and destroy the old one last, letting its clean-up run over the new value.
    auth_sock_.reset();
    auth_sock_ = std::make_unique<test::ScopedEnv>("SSH_AUTH_SOCK", socket);
  }
  // A fresh key added to the agent.
  test::KeyFiles AgentKey(const std::string& name, const std::string& type = "ed25519") {
    auto key = test::MakeKey(keys_.Path(), name, type);
    // The files stay on disk after the key is added, so a test can name private_path in a
    // connection or delete either half first.
    agent_.Add(key.private_path);
    return key;
  }
  // An empty key_path leaves every key in the agent a candidate; a path narrows the choice to that
  // one key.
  model::Connection Conn(int port, const std::string& user, const std::string& key_path = "") {
    model::Connection c;
    c.ID = "c1";
    c.Host = "127.0.0.1";
    c.Port = port;
    c.Username = user;
    c.Auth.Type = "agent";
    c.Auth.KeyPath = key_path;
    c.Auth.PasswordRef = "c1";
    return c;
  }
  void Trust(int port, const std::string& host_key) {
    // The "[host]:port" form is how known_hosts names a server on a port other than 22. Each
    // server here has its own port, so each needs its own call before the dial.
    test::WriteText(known_hosts_, "[127.0.0.1]:" + std::to_string(port) + " " + host_key + "\n");
  }
  Result<std::unique_ptr<ssh::Client>> DialIt(const model::Connection& c,
                                              const ssh::AuthLimits& limits = {}) {
    return ssh::Dial(console_.Prompter(), known_hosts_, nullptr, c, limits);
  }
};

TEST_F(AgentDialTest, LogsInWithTheAgentsKeyAndAsksNothing) {
  test::Sshd sshd;
  Trust(sshd.Port(), sshd.HostKey());
  // No key path is given, so a login here does not tell which of the three types signed; the next
  // test pins the type by path.
  for (const char* type : {"ed25519", "ecdsa", "rsa"}) {
    const auto key = AgentKey(std::string("only-") + type, type);
    sshd.Authorize(key.public_line);
  }
  auto client = DialIt(Conn(sshd.Port(), sshd.User()));
  ASSERT_TRUE(client) << client.error().Text() << "\n" << sshd.Log();
  EXPECT_EQ(console_.Shown(), "");
  EXPECT_THAT(sshd.Log(), HasSubstr("Accepted publickey"));
}

TEST_F(AgentDialTest, EveryKeyTypeSignsThroughTheAgent) {
  for (const char* type : {"ecdsa", "rsa"}) {
    // A new server for each type keeps the logs apart. The agent is not renewed: it still holds
    // the ecdsa key in the rsa round, so only the key path makes sure that rsa is the one tested.
    test::Sshd sshd;
    Trust(sshd.Port(), sshd.HostKey());
    const auto key = AgentKey(std::string("sign-") + type, type);
    sshd.Authorize(key.public_line);
    auto client = DialIt(Conn(sshd.Port(), sshd.User(), key.private_path));
    ASSERT_TRUE(client) << type << ": " << client.error().Text() << "\n" << sshd.Log();
  }
}

TEST_F(AgentDialTest, TheNamedKeyIsTheOnlyOneOfferedEvenAfterSevenOthers) {
  test::Sshd sshd;
  Trust(sshd.Port(), sshd.HostKey());
  // sshd gives up after six failures by default. Offering the agent's keys in turn would use that
  // up on these seven before "mine" had its turn.
  for (int i = 0; i < 7; ++i) AgentKey("other" + std::to_string(i));
  const auto mine = AgentKey("mine", "ecdsa");
  sshd.Authorize(mine.public_line);
  auto client = DialIt(Conn(sshd.Port(), sshd.User(), mine.private_path));
  ASSERT_TRUE(client) << client.error().Text() << "\n" << sshd.Log();
  // The private half may live in the agent alone, with only the .pub on disk.
  std::remove(mine.private_path.c_str());
  client = DialIt(Conn(sshd.Port(), sshd.User(), mine.private_path));
  ASSERT_TRUE(client) << client.error().Text() << "\n" << sshd.Log();
  // The log covers both dials, so a count of zero shows that neither of them offered one of the
  // seven other keys.
  EXPECT_EQ(Count(sshd.Log(), "Failed publickey"), 0u) << sshd.Log();
  EXPECT_EQ(console_.Shown(), "");
}

TEST_F(AgentDialTest, APublicHalfIsReadWithoutAskingThePassphrase) {
  test::Sshd sshd;
  Trust(sshd.Port(), sshd.HostKey());
  // Without the .pub the OpenSSH private key file still holds the public half in the clear.
  const auto plain = AgentKey("plain");
  sshd.Authorize(plain.public_line);
  std::remove(plain.public_path.c_str());
  auto client = DialIt(Conn(sshd.Port(), sshd.User(), plain.private_path));
  ASSERT_TRUE(client) << client.error().Text();
  // So it does in a protected one: the key is looked for in the agent, and no question comes.
  const auto locked = test::MakeKey(keys_.Path(), "locked", "ed25519", "secret words");
  std::remove(locked.public_path.c_str());
  auto missing = DialIt(Conn(sshd.Port(), sshd.User(), locked.private_path));
  ASSERT_FALSE(missing);
  // The count is 1 because only "plain" was added to the agent; "locked" comes straight from
  // MakeKey and exists on disk alone.
  EXPECT_EQ(missing.error().Text(),
            "SSH agent 中没有私钥路径 " + locked.private_path + " 对应的密钥(agent 中有 1 把密钥)");
  EXPECT_EQ(console_.Shown(), "");
}

TEST_F(AgentDialTest, WithoutAKeyPathNoMoreKeysAreOfferedThanTheServerAllows) {
  test::Sshd sshd;
  Trust(sshd.Port(), sshd.HostKey());
  // Seven wrong keys and the right one make the 8 in the expected text, and the server's default
  // limit makes the 6. The right key comes last and is not reached, so the dial fails although the
  // agent holds a key that would do.
  for (int i = 0; i < 7; ++i) AgentKey("wrong" + std::to_string(i));
  const auto right = AgentKey("right");
  sshd.Authorize(right.public_line);
  const auto start = Clock::now();
  auto client = DialIt(Conn(sshd.Port(), sshd.User()));
  const auto took = Clock::now() - start;
  ASSERT_FALSE(client);
  EXPECT_EQ(client.error().Text(),
            "SSH 握手失败(127.0.0.1:" + std::to_string(sshd.Port()) +
                "): 服务器断开了连接: 认证失败次数过多(已尝试 agent 中 8 把密钥的前 6 把);"
                "请在私钥路径中指定要使用的密钥");
  EXPECT_EQ(Count(sshd.Log(), "Failed publickey"), 6u) << sshd.Log();
  // The server has already hung up by then, so a dial that takes this long is waiting for an
  // answer that cannot come.
  EXPECT_LT(took, std::chrono::seconds(20));
}

TEST_F(AgentDialTest, AServerWithFewerTriesStopsTheAgentAtOnceAndSaysWhy) {
  // The limit of 2 is the server's own setting and is not passed to the dial. The numbers in the
  // message, the first 2 of 3 keys, therefore have to follow from where the server stopped.
  test::Sshd sshd("ed25519", "", "MaxAuthTries 2\n");
  Trust(sshd.Port(), sshd.HostKey());
  for (int i = 0; i < 3; ++i) AgentKey("wrong" + std::to_string(i));
  const auto start = Clock::now();
  auto client = DialIt(Conn(sshd.Port(), sshd.User()));
  const auto took = Clock::now() - start;
  ASSERT_FALSE(client);
  EXPECT_THAT(client.error().Text(),
              HasSubstr("服务器断开了连接: 认证失败次数过多(已尝试 agent 中 3 把密钥的前 2 把)"));
  EXPECT_LT(took, std::chrono::seconds(20));
}

TEST_F(AgentDialTest, ADisconnectEndsAKeyFileAttemptAtOnceToo) {
  test::Sshd sshd("ed25519", "", "MaxAuthTries 1\n");
  Trust(sshd.Port(), sshd.HostKey());
  // MakeKey alone leaves the key out of both the agent and the server's authorised keys. With one
  // try allowed, its single refusal is enough for a disconnect.
  auto key = test::MakeKey(keys_.Path(), "unknown", "ed25519");
  auto c = Conn(sshd.Port(), sshd.User(), key.private_path);
  c.Auth.Type = "key";
  const auto start = Clock::now();
  // server_time is set above the 20 second bound below on purpose: a dial that sat out its limit
  // instead of noticing the disconnect would take 30 seconds and fail the test.
  auto client = DialIt(c, {.server_time = std::chrono::seconds(30)});
  const auto took = Clock::now() - start;
  ASSERT_FALSE(client);
  EXPECT_THAT(client.error().Text(), HasSubstr("服务器断开了连接: 认证失败次数过多"));
  EXPECT_LT(took, std::chrono::seconds(20));
}

TEST_F(AgentDialTest, PartialSuccessGoesOnWithThePassword) {
  // "publickey,password" asks for both methods in that order, so an accepted key is only a partial
  // success and the login must go on to the password.
  test::Sshd sshd("ed25519", "pw-after-key", "AuthenticationMethods publickey,password\n");
  const auto key = AgentKey("first-factor");
  sshd.Authorize(key.public_line);
  Trust(sshd.Port(), sshd.HostKey());
  // Typed ahead, since DialIt blocks until the login is over and nothing could be typed during it.
  console_.TypeOnConsole("pw-after-key\n");
  auto client = DialIt(Conn(sshd.Port(), sshd.User()));
  ASSERT_TRUE(client) << client.error().Text() << "\n" << sshd.Log();
  // An exact match: the prompt and its line end are shown, and the typed password is not echoed.
  EXPECT_EQ(console_.Shown(), sshd.User() + "@127.0.0.1 的密码: \n");
  EXPECT_THAT(sshd.Log(), HasSubstr("Partial publickey"));
}

TEST_F(AgentDialTest, FailuresBeforeAnyConnectionSayWhatIsMissing) {
  // This server counts its connections. The zero checked at the end covers all the dials below, so
  // each failure was found before the server was contacted.
  test::TestServer server({.methods = {"publickey"}});
  Trust(server.Port(), server.HostKey());
  const auto key = test::MakeKey(keys_.Path(), "not-added", "ed25519");
  struct Case {
    std::optional<std::string> socket;
    std::string key_path;
    std::string text;
  };
  // The agent holds no key in any of these cases. In the last one two things are therefore wrong,
  // and the unreadable public key is reported rather than the empty agent.
  const Case cases[] = {
      {std::nullopt, "", "未找到 SSH agent: 环境变量 SSH_AUTH_SOCK 未设置"},
      {keys_.Path() + "/none.sock", "",
       "未找到 SSH agent: SSH_AUTH_SOCK 指向的 " + keys_.Path() + "/none.sock 不存在"},
      {agent_.Socket(), "", "SSH agent 中没有密钥(可用 ssh-add 添加)"},
      {agent_.Socket(), keys_.Path() + "/absent",
       "读取公钥失败(" + keys_.Path() + "/absent): 找不到 " + keys_.Path() +
           "/absent.pub,也无法不用口令从私钥文件中读出公钥"},
  };
  for (const auto& c : cases) {
    UseAgentAt(c.socket);
    auto client = DialIt(Conn(server.Port(), "tester", c.key_path));
    ASSERT_FALSE(client);
    EXPECT_EQ(client.error().Text(), c.text);
  }
  // Added only after the loop, as the cases above need an empty agent. Now the agent has one key,
  // but not the one the path names.
  AgentKey("present");
  UseAgentAt(agent_.Socket());
  auto client = DialIt(Conn(server.Port(), "tester", key.private_path));
  ASSERT_FALSE(client);
  EXPECT_EQ(client.error().Text(),
            "SSH agent 中没有私钥路径 " + key.private_path + " 对应的密钥(agent 中有 1 把密钥)");
  EXPECT_EQ(server.Recording().connections, 0);
}

TEST_F(AgentDialTest, AKeyTypeTheLibraryCannotReadIsSkipped) {
  test::Sshd sshd;
  Trust(sshd.Port(), sshd.HostKey());
  const auto key = AgentKey("after-unknown");
  sshd.Authorize(key.public_line);
  // The length 27 is spelled out because the literal contains NUL bytes: 4 + 15 for the type and 4
  // + 4 for "junk". The cut key below keeps 9 bytes: a length of 11, then only "ssh-e".
  std::string unknown = std::string("\0\0\0\x0fssh-unknown-key\0\0\0\x04junk", 27);
  // A key type libssh does not know, and a key cut short after its type's length.
  test::FakeAgent fake(
      {.forward_to = agent_.Socket(), .extra = {unknown, Blob(key.public_line).substr(0, 9)}});
  UseAgentAt(fake.Socket());
  auto client = DialIt(Conn(sshd.Port(), sshd.User()));
  ASSERT_TRUE(client) << client.error().Text() << "\n" << sshd.Log();
  // One signature request means that the two unreadable entries were passed over without the agent
  // being asked to sign with them.
  EXPECT_EQ(fake.SignRequests(), 1);
}

TEST_F(AgentDialTest, AMisbehavingAgentEndsInBoundedTimeWithItsReason) {
  test::Sshd sshd;
  Trust(sshd.Port(), sshd.HostKey());
  const auto key = AgentKey("misbehaved");
  // The key is authorised and the host trusted, so the agent's behaviour is the only thing left
  // that can fail the login.
  sshd.Authorize(key.public_line);
  using Sign = test::FakeAgentScript::Sign;
  struct Case {
    test::FakeAgentScript script;
    std::string text;
  };
  const Case cases[] = {
      {{.forward_to = agent_.Socket(), .silent_list = true}, "SSH agent 在 5 秒内没有应答"},
      {{.forward_to = agent_.Socket(), .sign = Sign::kSilent},
       "SSH agent 在 2 秒内没有完成签名(是否需要在 agent 中确认或触摸硬件密钥?)"},
      {{.forward_to = agent_.Socket(), .sign = Sign::kClose}, "SSH agent 在签名前关闭了连接"},
      {{.forward_to = agent_.Socket(), .sign = Sign::kRefuse},
       "SSH agent 拒绝签名(可能未在 agent 中确认,或硬件密钥不在)"},
      {{.forward_to = agent_.Socket(), .sign = Sign::kGarble}, "SSH agent 的应答无法识别"},
  };
  for (const auto& c : cases) {
    test::FakeAgent fake(c.script);
    UseAgentAt(fake.Socket());
    const auto start = Clock::now();
    // Only the signing limit is shortened; waiting for the key list keeps its default, the 5
    // seconds in the first case. The 1500 ms appear as 2 seconds in the expected text, not cut
    // down to 1.
    auto client =
        DialIt(Conn(sshd.Port(), sshd.User()), {.agent_sign = std::chrono::milliseconds(1500)});
    const auto took = Clock::now() - start;
    ASSERT_FALSE(client) << c.text;
    EXPECT_THAT(client.error().Text(), HasSubstr(c.text));
    EXPECT_LT(took, std::chrono::seconds(15)) << c.text;
  }
}

TEST_F(AgentDialTest, AnAgentThatTakesNoConnectionEndsInBoundedTime) {
  test::TestServer server({.methods = {"publickey"}});
  Trust(server.Port(), server.HostKey());
  // Here the connection to the agent itself is not taken, whereas the silent_list case above fails
  // later, at the key list. Both end in the same 5 second message.
  test::StalledAgent stalled;
  UseAgentAt(stalled.Socket());
  const auto start = Clock::now();
  auto client = DialIt(Conn(server.Port(), "tester"));
  const auto took = Clock::now() - start;
  ASSERT_FALSE(client);
  EXPECT_EQ(client.error().Text(), "SSH agent 在 5 秒内没有应答");
  EXPECT_LT(took, std::chrono::seconds(15));
  // The agent is tried first, so a stalled one costs the server no connection.
  EXPECT_EQ(server.Recording().connections, 0);
}

}  // namespace
}  // namespace vesk::agent
