/*
 * Dials real and scripted SSH servers end to end and judges each dial from three sides: the result
 * it returns, the text the user was shown and what the server recorded. DialTest owns the home
 * directory, known_hosts path, console and optional secret store that DialIt hands to Dial, and
 * ServerDialTest adds a scripted server. A test starts its server first, then changes known_hosts,
 * stores secrets or queues typed answers, and dials last, because the dial blocks until it has
 * succeeded or failed. Shown() drains the console text, so each check on it covers only what
 * appeared since the check before.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <libssh/libssh.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "secrets/file_backend.hpp"
#include "sshclient/client.hpp"
#include "support/ssh/sshd.hpp"
#include "support/ssh/test_server.hpp"
#include "support/temp_home.hpp"
#include "test_console.hpp"
#include "test_key_set.hpp"

namespace vesk::sshclient {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;
using V = std::vector<std::string>;

// A file that cannot be opened reads as an empty string, so a comparison with "" holds for a
// missing file as well as for an empty one.
std::string ReadText(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Runs a command on a fresh channel and returns its output.
std::string Exec(Client& client, const std::string& command) {
  // The checks here are EXPECT because ASSERT cannot be used in a function that returns a value.
  // After a failed open the test is already marked as failed, and the empty string just lets the
  // caller go on.
  auto channel = client.OpenSession();
  EXPECT_TRUE(channel) << channel.error().text();
  if (!channel) return {};
  EXPECT_EQ(ssh_channel_request_exec(channel->get(), command.c_str()), SSH_OK);
  std::string out;
  char buf[256];
  int n;
  // The 0 selects standard output, not standard error. The call blocks until data arrives; end of
  // output gives 0 and an error gives a negative number, and both end the loop.
  while ((n = ssh_channel_read(channel->get(), buf, sizeof buf, 0)) > 0)
    out.append(buf, static_cast<size_t>(n));
  return out;
}

// Secrets are found by reference, so the references set in Conn and the ones passed to Store have
// to agree: "c1" is the password of the connection "c1".
class DialTest : public ::testing::Test {
 protected:
  // Has to stay above knownHosts, whose initialiser uses its path: members are initialised in the
  // order of declaration.
  test::TempHome home;
  std::string knownHosts = home.path() + "/.vesk/known_hosts";
  test::TestConsole console;
  // Null until the first call of Store; a test that stores nothing dials with a null store.
  std::unique_ptr<secrets::fileBackend> store;

  // Both secret references are filled in for every authentication type, so whether a secret is
  // found depends on what the test stored and not on the connection.
  model::Connection Conn(const std::string& type, int port, const std::string& user = "tester") {
    model::Connection c;
    c.ID = "c1";
    c.Host = "127.0.0.1";
    c.Port = port;
    c.Username = user;
    c.Auth.Type = type;
    c.Auth.PasswordRef = "c1";
    c.Auth.KeyPassphraseRef = secrets::KeyPassRef("c1");
    return c;
  }
  // Replaces the whole file, so the server's entry is the only one. The "[host]:port" form is
  // needed because a bare host name in known_hosts stands for port 22.
  void Trust(int port, const std::string& hostKey) {
    test::WriteText(knownHosts, "[127.0.0.1]:" + std::to_string(port) + " " + hostKey + "\n");
  }
  // The first call creates the backend and unlocks it, later calls reuse it. A failing ASSERT
  // leaves only this function, not the test that called it.
  void Store(const std::string& ref, const std::string& secret) {
    if (!store) {
      store = secrets::newFileBackend(home.path() + "/.vesk/secrets.enc");
      ASSERT_TRUE(store->Unlock("master"));
    }
    ASSERT_TRUE(store->Put(ref, secret));
  }
  // Reads the members at the moment of the call, so a store that was replaced or a known_hosts
  // that was rewritten just before takes effect.
  Result<std::unique_ptr<Client>> DialIt(const model::Connection& c,
                                         const AuthLimits& limits = {}) {
    return Dial(console.prompter(), knownHosts, store.get(), c, limits);
  }
};

// --- real sshd: every key kind logs in -------------------------------------------------------

TEST_F(DialTest, SshdAcceptsEveryKeyKindPlainAndEncrypted) {
  test::Sshd sshd;
  Trust(sshd.port(), sshd.hostKey());
  // All keys are authorised before the first dial, so a single sshd serves the whole loop: 3
  // types, 2 formats, plain or encrypted, 12 logins.
  for (const auto& [name, files] : test::KeySet::Get().all()) sshd.Authorize(files.publicLine);
  for (const auto& [name, files] : test::KeySet::Get().all()) {
    const bool encrypted = name.ends_with("encrypted");
    auto c = Conn("key", sshd.port(), sshd.user());
    c.Auth.KeyPath = files.privatePath;
    // Typed before the dial because DialIt does not return while a question is open. Hidden
    // questions take their answer from TypeOnConsole, visible ones from Type.
    if (encrypted) console.TypeOnConsole(std::string(test::kKeyPassphrase) + "\n");
    auto client = DialIt(c);
    ASSERT_TRUE(client) << name << ": " << client.error().text() << "\n" << sshd.Log();
    EXPECT_EQ(console.Shown(), encrypted ? "私钥口令: \n" : "") << name;
    // Starting a remote command is slow under sshd; once shows the connection is usable.
    if (name == "ed25519-openssh-plain") {
      EXPECT_EQ(Exec(**client, "echo logged-in"), "logged-in\n");
    }
  }
}

// Two wrong answers are queued so that a second question would find one and show up in the console
// text. The single prompt proves there was no retry, and the connection count of 0 proves that the
// key is decrypted before the server is contacted.
TEST_F(DialTest, WrongPassphraseFailsBeforeAnyConnectionWithoutASecondQuestion) {
  test::TestServer server({.methods = {"publickey"}});
  console.TypeOnConsole("wrong\nwrong\n");
  auto c = Conn("key", server.port());
  c.Auth.KeyPath = test::KeySet::Get()["ed25519-openssh-encrypted"].privatePath;
  auto client = DialIt(c);
  ASSERT_FALSE(client);
  EXPECT_THAT(client.error().text(), StartsWith("解析私钥失败(口令错误?): "));
  EXPECT_EQ(console.Shown(), "私钥口令: \n");
  EXPECT_EQ(server.recorded().connections, 0);
}

// Trust is not called here, so the host is unknown and the queued "y" answers the question about
// its key.
TEST_F(DialTest, UnknownSshdKeyIsSavedAsOpenSshWouldWriteIt) {
  test::Sshd sshd("ecdsa");
  const auto& key = test::KeySet::Get()["ed25519-openssh-plain"];
  sshd.Authorize(key.publicLine);
  auto c = Conn("key", sshd.port(), sshd.user());
  c.Auth.KeyPath = key.privatePath;
  console.Type("y\n");
  // The notice that the key was saved goes to the process's stderr and not to the test console;
  // capturing it keeps it out of the test output.
  testing::internal::CaptureStderr();
  auto client = DialIt(c);
  testing::internal::GetCapturedStderr();
  ASSERT_TRUE(client) << client.error().text();
  EXPECT_EQ(ReadText(knownHosts),
            "[127.0.0.1]:" + std::to_string(sshd.port()) + " " + sshd.hostKey() + "\n");
  // OpenSSH's own client accepts the line we wrote.
  EXPECT_EQ(test::RunProgram({"ssh", "-o", "BatchMode=yes", "-o", "StrictHostKeyChecking=yes", "-o",
                              "UserKnownHostsFile=" + knownHosts, "-i", key.privatePath, "-p",
                              std::to_string(sshd.port()), sshd.user() + "@127.0.0.1", "true"}),
            0);
}

// --- test server: passwords, keyboard-interactive, partial success ----------------------------

class ServerDialTest : public DialTest {
 protected:
  std::unique_ptr<test::TestServer> server;
  // Replaces an earlier server, so recorded() starts from nothing again, and trusts the new
  // server's key. A test that needs other known_hosts contents must write them after this call, or
  // they are overwritten.
  void Start(test::ServerScript script) {
    server = std::make_unique<test::TestServer>(std::move(script));
    Trust(server->port(), server->hostKey());
  }
  std::string Address() const { return "127.0.0.1:" + std::to_string(server->port()); }
};

// The leading "none" in the log is the request by which an SSH client learns which methods the
// server offers. The log ends with "password", so keyboard-interactive was not started once the
// password had been accepted.
TEST_F(ServerDialTest, StoredPasswordAsksNothing) {
  Start({.methods = {"password", "keyboard-interactive"}, .password = "s3cret"});
  Store("c1", "s3cret");
  auto client = DialIt(Conn("password", server->port()));
  ASSERT_TRUE(client) << client.error().text();
  EXPECT_EQ(console.Shown(), "");
  EXPECT_EQ(server->recorded().passwords, V{"s3cret"});
  EXPECT_EQ(server->recorded().authLog, (V{"none", "password"}));
}

TEST_F(ServerDialTest, StoredPasswordAnswersHiddenQuestionsAndEchoedOnesAreAsked) {
  // The server's password differs from the stored one, so the password method fails and the dial
  // moves on to keyboard-interactive. There the echoed question goes to the user, who types "bob",
  // and the hidden one is answered with the stored "s3cret" without being shown.
  Start({.methods = {"password", "keyboard-interactive"},
         .password = "not-this-one",
         .questions = {{"用户名: ", true, "bob"}, {"Password: ", false, "s3cret"}}});
  Store("c1", "s3cret");
  console.Type("bob\n");
  auto client = DialIt(Conn("password", server->port()));
  ASSERT_TRUE(client) << client.error().text();
  EXPECT_EQ(console.Shown(), "用户名: ");
  const auto rec = server->recorded();
  EXPECT_EQ(rec.authLog,
            (V{"none", "password", "keyboard-interactive", "keyboard-interactive-answers"}));
  EXPECT_EQ(rec.kbdAnswers, (std::vector<V>{{"bob", "s3cret"}}));
}

TEST_F(ServerDialTest, LockedStoreMeansThePasswordIsTyped) {
  Start({.methods = {"password"}, .password = "typed"});
  // The stored secret differs from the typed one, so the server's record tells which of the two
  // was sent.
  Store("c1", "stored");
  store = secrets::newFileBackend(home.path() + "/.vesk/secrets.enc");  // locked again
  console.TypeOnConsole("typed\n");
  auto client = DialIt(Conn("password", server->port()));
  ASSERT_TRUE(client) << client.error().text();
  EXPECT_EQ(console.Shown(), "tester@127.0.0.1 的密码: \n");
  EXPECT_EQ(server->recorded().passwords, V{"typed"});
}

// Both answers are queued up front and come from separate inputs, so the order of the questions
// shows only in the console text.
TEST_F(ServerDialTest, PasswordIsAskedOnlyAfterTheHostKeyIsTrusted) {
  Start({.methods = {"password"}, .password = "typed"});
  // Takes back the trust that Start recorded; otherwise the host key question would not come at
  // all.
  test::WriteText(knownHosts, "");
  console.Type("y\n");
  console.TypeOnConsole("typed\n");
  testing::internal::CaptureStderr();
  auto client = DialIt(Conn("password", server->port()));
  testing::internal::GetCapturedStderr();
  ASSERT_TRUE(client) << client.error().text();
  // Matching from the start of the text rules out that a password prompt was shown before the host
  // key question.
  EXPECT_THAT(console.Shown(), StartsWith("未知主机 " + Address() + ",指纹 SHA256:"));
  EXPECT_THAT(console.Shown(), ::testing::IsEmpty());  // drained by the line above
}

// The answers are queued on two inputs, "123456" and "again" as visible lines and "pw" as a hidden
// one, yet they must reach the server in the order of the questions. In the shown text a line
// break follows only the hidden question, where the user's own Enter is not echoed.
TEST_F(ServerDialTest, TypedKeyboardInteractiveAnswersEachQuestionInOrder) {
  Start({.methods = {"keyboard-interactive"},
         .questions = {
             {"Code: ", true, "123456"}, {"Password: ", false, "pw"}, {"Again: ", true, "again"}}});
  console.Type("123456\nagain\n");
  console.TypeOnConsole("pw\n");
  auto client = DialIt(Conn("password", server->port()));
  ASSERT_TRUE(client) << client.error().text();
  // The password method is not offered, so its question never comes.
  EXPECT_EQ(console.Shown(), "Code: Password: \nAgain: ");
  EXPECT_EQ(server->recorded().kbdAnswers, (std::vector<V>{{"123456", "pw", "again"}}));
  EXPECT_EQ(server->recorded().authLog,
            (V{"none", "keyboard-interactive", "keyboard-interactive-answers"}));
}

// With keyThenPassword the server takes the key as a first step only and then wants the password,
// so the client has to treat partial success as progress and go on to its next method.
TEST_F(ServerDialTest, PartialSuccessGoesOnFromKeyToPassword) {
  const auto& key = test::KeySet::Get()["ecdsa-openssh-plain"];
  Start({.methods = {"publickey", "password"},
         .password = "pw",
         .authorizedKeys = {key.publicLine},
         .keyThenPassword = true});
  console.TypeOnConsole("pw\n");
  auto c = Conn("key+password", server->port());
  c.Auth.KeyPath = key.privatePath;
  auto client = DialIt(c);
  ASSERT_TRUE(client) << client.error().text();
  EXPECT_EQ(console.Shown(), "tester@127.0.0.1 的密码: \n");
  const auto rec = server->recorded();
  EXPECT_EQ(rec.authLog.front(), "none");
  EXPECT_EQ(rec.authLog.back(), "password");
  // Between the first and last entries only the presence of "publickey" is required, so the test
  // does not depend on how many log entries one key login makes.
  EXPECT_NE(std::find(rec.authLog.begin(), rec.authLog.end(), "publickey"), rec.authLog.end());
  EXPECT_TRUE(rec.authenticated);
}

// The type "key" allows no password, so although the server offers that method after the key, the
// user is not asked and the failure names publickey alone.
TEST_F(ServerDialTest, KeyAloneIsNotEnoughForAPartialServer) {
  const auto& key = test::KeySet::Get()["ed25519-pem-plain"];
  Start({.methods = {"publickey", "password"},
         .authorizedKeys = {key.publicLine},
         .keyThenPassword = true});
  auto c = Conn("key", server->port());
  c.Auth.KeyPath = key.privatePath;
  auto client = DialIt(c);
  ASSERT_FALSE(client);
  EXPECT_EQ(client.error().text(), "SSH 握手失败(" + Address() + "): 认证失败(已尝试 publickey)");
  EXPECT_EQ(console.Shown(), "");
}

// The two wrong answers differ so that each can be traced to its method: "wrong1" must arrive as
// the password and "wrong2" as the keyboard-interactive answer. A repeated method would add an
// entry to one of the lists or a further prompt to the console text.
TEST_F(ServerDialTest, EachMethodIsTriedOnceAndFailureNamesThem) {
  Start({.methods = {"password", "keyboard-interactive"},
         .password = "right",
         .questions = {{"Password: ", false, "right"}}});
  console.TypeOnConsole("wrong1\nwrong2\n");
  auto client = DialIt(Conn("password", server->port()));
  ASSERT_FALSE(client);
  EXPECT_EQ(client.error().text(),
            "SSH 握手失败(" + Address() + "): 认证失败(已尝试 password, keyboard-interactive)");
  EXPECT_EQ(console.Shown(), "tester@127.0.0.1 的密码: \nPassword: \n");
  EXPECT_EQ(server->recorded().passwords, V{"wrong1"});
  EXPECT_EQ(server->recorded().kbdAnswers, (std::vector<V>{{"wrong2"}}));
}

TEST_F(ServerDialTest, QuestionlessKeyboardInteractiveRoundsAreAnsweredUpToALimit) {
  const test::ServerScript script{.methods = {"keyboard-interactive"},
                                  .questions = {{"Code: ", true, "1"}}};
  // A few empty rounds before the question, as some servers send, are answered silently.
  auto fewer = script;
  // Three empty rounds and the real question make four rounds, well below the limit of 20.
  fewer.emptyKbdRounds = 3;
  Start(fewer);
  console.Type("1\n");
  auto client = DialIt(Conn("password", server->port()));
  ASSERT_TRUE(client) << client.error().text();
  EXPECT_EQ(console.Shown(), "Code: ");
  // A server that keeps them coming is given up on, and nothing more is tried.
  auto endless = script;
  // Far more rounds than the limit, so only the client can end the exchange.
  endless.emptyKbdRounds = 100000;
  Start(endless);
  client = DialIt(Conn("password", server->port()));
  ASSERT_FALSE(client);
  EXPECT_EQ(client.error().text(),
            "SSH 握手失败(" + Address() + "): 服务器的键盘交互认证超过 20 轮,已中止");
  // Twenty rounds are still answered and the next one ends the dial. Each empty round counts as
  // one recorded answer list, although it holds no answers.
  EXPECT_EQ(server->recorded().kbdAnswers.size(), 20u);
  EXPECT_EQ(console.Shown(), "");
}

TEST_F(ServerDialTest, AServerThatNeverFinishesAuthenticationRunsOutOfTime) {
  Start({.methods = {"keyboard-interactive"},
         .questions = {{"Code: ", true, "1"}},
         .kbdSilent = true});
  const auto start = std::chrono::steady_clock::now();
  // The allowance of 1500 ms appears as 2 seconds in the message, which gives whole seconds.
  auto client =
      DialIt(Conn("password", server->port()), {.serverTime = std::chrono::milliseconds(1500)});
  const auto took = std::chrono::steady_clock::now() - start;
  ASSERT_FALSE(client);
  EXPECT_EQ(client.error().text(),
            "SSH 握手失败(" + Address() + "): 认证超时: 服务器在 2 秒内未完成认证");
  // A wide bound: it tells a dial that ran out of time from one that hangs, without failing on a
  // slow machine.
  EXPECT_LT(took, std::chrono::seconds(8));
}

// The answer arrives after 1500 ms while the server is allowed only 1000 ms, so the dial succeeds
// only if the clock stands still while a question is open.
TEST_F(ServerDialTest, TimeSpentAnsweringDoesNotCountAgainstTheServer) {
  Start({.methods = {"keyboard-interactive"}, .questions = {{"Code: ", true, "1"}}});
  // The answer comes well after the server's whole allowance.
  std::thread late([this] {
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    console.Type("1\n");
  });
  auto client =
      DialIt(Conn("password", server->port()), {.serverTime = std::chrono::milliseconds(1000)});
  // Joined before the ASSERT, which may leave the test: destroying a thread that is still joinable
  // would terminate the process.
  late.join();
  ASSERT_TRUE(client) << client.error().text();
}

// The server is started only to count connections; the count of 0 shows that the unsupported type
// is rejected up front.
TEST_F(ServerDialTest, AgentFailsBeforeAnythingIsDialed) {
  Start({});
  auto client = DialIt(Conn("agent", server->port()));
  ASSERT_FALSE(client);
  EXPECT_EQ(client.error().text(), "agent 认证暂未支持,请改用密码或私钥");
  EXPECT_EQ(server->recorded().connections, 0);
}

// --- host keys during the handshake -----------------------------------------------------------

TEST_F(ServerDialTest, UnknownHostKeysOfEveryTypeAreAskedAndSaved) {
  // Each round starts a new server with its own key type, so nothing the previous round saved can
  // make the host known.
  for (const std::string type : {"ed25519", "ecdsa", "rsa"}) {
    Start({.hostKeyType = type, .password = "pw"});
    test::WriteText(knownHosts, "");
    Store("c1", "pw");
    console.Type("y\n");
    testing::internal::CaptureStderr();
    auto client = DialIt(Conn("password", server->port()));
    // The notice is expected on stderr, apart from the console text that carries the questions.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "主机密钥已保存至 " + knownHosts + "\n");
    ASSERT_TRUE(client) << type << ": " << client.error().text();
    EXPECT_EQ(ReadText(knownHosts),
              "[127.0.0.1]:" + std::to_string(server->port()) + " " + server->hostKey() + "\n");
    // The next dial knows the host.
    console.Shown();
    // No answer is queued for this dial, so it passes only if the line just saved is found again.
    ASSERT_TRUE(DialIt(Conn("password", server->port())));
    EXPECT_EQ(console.Shown(), "");
  }
}

// The empty log shows that not even the opening "none" request was sent, and the empty file shows
// that a refusal leaves no entry behind.
TEST_F(ServerDialTest, RefusedHostKeyEndsTheHandshakeBeforeAuthentication) {
  Start({});
  test::WriteText(knownHosts, "");
  console.Type("n\n");
  auto client = DialIt(Conn("password", server->port()));
  ASSERT_FALSE(client);
  EXPECT_EQ(client.error().text(), "SSH 握手失败(" + Address() + "): 用户拒绝信任该主机密钥");
  EXPECT_TRUE(server->recorded().authLog.empty());
  EXPECT_EQ(ReadText(knownHosts), "");
}

TEST_F(ServerDialTest, KnownHostFormsAreSilent) {
  Start({.password = "pw"});
  Store("c1", "pw");
  const std::string port = std::to_string(server->port());
  // The exact name, a wildcard inside the brackets, and a list whose negated pattern does not
  // match and so changes nothing. The last entry is a marker, not file contents: the loop makes
  // that form from the first one.
  const std::string forms[] = {
      "[127.0.0.1]:" + port + " " + server->hostKey() + "\n",
      "[127.0.0.*]:" + port + " " + server->hostKey() + "\n",
      "other,[127.0.0.1]:" + port + ",!nothing " + server->hostKey() + "\n",
      "hashed",
  };
  for (const auto& form : forms) {
    if (form == "hashed") {
      test::WriteText(knownHosts, forms[0]);
      ASSERT_EQ(test::RunProgram({"ssh-keygen", "-q", "-H", "-f", knownHosts}), 0);
      // Makes sure the file really was hashed; otherwise this round would only repeat the plain
      // form.
      ASSERT_THAT(ReadText(knownHosts), StartsWith("|1|"));
    } else {
      test::WriteText(knownHosts, form);
    }
    auto client = DialIt(Conn("password", server->port()));
    ASSERT_TRUE(client) << form << ": " << client.error().text();
    EXPECT_EQ(console.Shown(), "") << form;
  }
}

// Covers both ways a recorded key can differ from the presented one: by type (ed25519 on record,
// ecdsa presented) and by value within the same type. Neither may be mistaken for an unknown host,
// which would lead to a question instead of a refusal.
TEST_F(ServerDialTest, ChangedOrRevokedHostKeyIsRefused) {
  Start({.hostKeyType = "ecdsa"});
  const std::string port = std::to_string(server->port());
  // These two servers are not dialled; they only supply keys that the dialled server does not
  // have.
  test::TestServer other({.hostKeyType = "ed25519"});
  test::TestServer sameType({.hostKeyType = "ecdsa"});
  for (const auto& recorded : {other.hostKey(), sameType.hostKey()}) {
    const std::string file = "[127.0.0.1]:" + port + " " + recorded + "\n";
    test::WriteText(knownHosts, file);
    auto client = DialIt(Conn("password", server->port()));
    ASSERT_FALSE(client);
    EXPECT_EQ(client.error().text(), "SSH 握手失败(" + Address() + "): 警告: " + Address() +
                                         " 的主机密钥与记录不符,可能是中间人攻击,已拒绝连接");
    // The file must stay as it was: the presented key is neither added nor put in place of the old
    // one.
    EXPECT_EQ(ReadText(knownHosts), file);
  }
  // A revoked key is refused whatever its host pattern says, so this entry works although a bare
  // "*" would not match a host on another port than 22.
  test::WriteText(knownHosts, "@revoked * " + server->hostKey() + "\n");
  auto revoked = DialIt(Conn("password", server->port()));
  ASSERT_FALSE(revoked);
  EXPECT_THAT(revoked.error().text(), HasSubstr("吊销"));
  EXPECT_EQ(console.Shown(), "");
  // Covers all the dials above: none of them got as far as authentication.
  EXPECT_TRUE(server->recorded().authLog.empty());
}

// A line with a host but no key cannot be parsed. The file is read before the server is contacted,
// so the connection count stays 0.
TEST_F(ServerDialTest, MalformedKnownHostsFailsBeforeAnyConnection) {
  Start({});
  test::WriteText(knownHosts, "web01\n");
  auto client = DialIt(Conn("password", server->port()));
  ASSERT_FALSE(client);
  EXPECT_THAT(client.error().text(),
              StartsWith("加载 known_hosts 失败: " + knownHosts + " 第 1 行"));
  EXPECT_EQ(server->recorded().connections, 0);
}

// --- addresses and the connection itself ------------------------------------------------------

TEST_F(DialTest, UnreachableAddressNamesTheAddress) {
  // Nothing listens on this port, so both connection attempts fail. The IPv6 address must appear
  // in brackets, or its colons would run into the port.
  const int port = test::FreePort();
  for (const auto& [host, address] :
       {std::pair<std::string, std::string>{"127.0.0.1", "127.0.0.1:" + std::to_string(port)},
        {"::1", "[::1]:" + std::to_string(port)}}) {
    auto c = Conn("password", port);
    c.Host = host;
    auto client = DialIt(c);
    ASSERT_FALSE(client);
    EXPECT_THAT(client.error().text(), StartsWith("连接 " + address + " 失败: "));
  }
}

TEST_F(ServerDialTest, ClientOpensSessionsAndClosesTwiceSafely) {
  // Hang keeps the shell open after the greeting, so the channel is still live when the client
  // closes.
  Start({.password = "pw", .shell = {test::ShellStep::Send("hi\n"), test::ShellStep::Hang()}});
  Store("c1", "pw");
  auto client = DialIt(Conn("password", server->port()));
  ASSERT_TRUE(client) << client.error().text();
  EXPECT_EQ((*client)->address(), Address());
  auto channel = (*client)->OpenSession();
  ASSERT_TRUE(channel) << channel.error().text();
  ASSERT_EQ(ssh_channel_request_shell(channel->get()), SSH_OK);
  char buf[8];
  // Three bytes are "hi" and the line feed; the read returns what has arrived and does not wait
  // for the buffer to fill.
  EXPECT_EQ(ssh_channel_read(channel->get(), buf, sizeof buf, 0), 3);
  // Closing frees the channel inside libssh; the handle outliving it must not free it again.
  (*client)->Close();
  (*client)->Close();
  EXPECT_TRUE((*client)->closed());
  // The server notices the closed connection on its own time, so the test waits for the record
  // instead of reading it once.
  EXPECT_TRUE(server->WaitFor([](const test::Recorded& r) { return r.clientClosed; }));
  EXPECT_TRUE((*client)->OpenSession().error().is(ErrorKind::Closed));
}

}  // namespace
}  // namespace vesk::sshclient
