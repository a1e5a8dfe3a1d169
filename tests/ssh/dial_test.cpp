#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <libssh/libssh.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "console/test_console.hpp"
#include "secrets/file_backend.hpp"
#include "ssh/client.hpp"
#include "ssh/test_key_set.hpp"
#include "support/ssh/sshd.hpp"
#include "support/ssh/test_server.hpp"
#include "support/temp_home.hpp"

namespace vesk::ssh {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;
using V = std::vector<std::string>;

// A file that cannot be opened gives the same empty string as an empty file.
std::string ReadText(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Runs a command on a fresh channel and returns its output.
std::string Exec(Client& client, const std::string& command) {
  // The channel is checked with EXPECT and an if, because ASSERT cannot be used in a function that
  // returns a value.
  auto channel = client.OpenSession();
  EXPECT_TRUE(channel) << channel.error().Text();
  if (!channel) return {};
  EXPECT_EQ(ssh_channel_request_exec(channel->Get(), command.c_str()), SSH_OK);
  std::string out;
  char buf[256];
  int n;
  // Zero means the end of the output and a negative value an error; both end the loop with what
  // has arrived so far. The last argument, 0, selects standard output rather than standard error.
  while ((n = ssh_channel_read(channel->Get(), buf, sizeof buf, 0)) > 0)
    out.append(buf, static_cast<size_t>(n));
  return out;
}

// known_hosts_ is built from home_, so home_ has to stay declared before it. store_ is null until
// Store is called, which lets a test dial with no store at all.
class DialTest : public ::testing::Test {
 protected:
  test::TempHome home_;
  std::string known_hosts_ = home_.Path() + "/.vesk/known_hosts";
  test::TestConsole console_;
  std::unique_ptr<secrets::fileBackend> store_;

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
  // Replaces the whole file with a single entry. Host and port take the bracketed form that
  // known_hosts uses for ports other than 22.
  void Trust(int port, const std::string& host_key) {
    test::WriteText(known_hosts_, "[127.0.0.1]:" + std::to_string(port) + " " + host_key + "\n");
  }
  // The first call creates and unlocks the store, later ones reuse it. A failed ASSERT here leaves
  // Store but not the test that called it.
  void Store(const std::string& ref, const std::string& secret) {
    if (!store_) {
      store_ = secrets::newFileBackend(home_.Path() + "/.vesk/secrets.enc");
      ASSERT_TRUE(store_->Unlock("master"));
    }
    ASSERT_TRUE(store_->Put(ref, secret));
  }
  Result<std::unique_ptr<Client>> DialIt(const model::Connection& c,
                                         const AuthLimits& limits = {}) {
    return Dial(console_.Prompter(), known_hosts_, store_.get(), c, limits);
  }
};

// --- real sshd: every key kind logs in -------------------------------------------------------

TEST_F(DialTest, SshdAcceptsEveryKeyKindPlainAndEncrypted) {
  test::Sshd sshd;
  Trust(sshd.Port(), sshd.HostKey());
  // Every public key is authorised before the first login, so a single sshd serves the whole loop.
  for (const auto& [name, files] : test::KeySet::Get().All()) sshd.Authorize(files.public_line);
  for (const auto& [name, files] : test::KeySet::Get().All()) {
    const bool encrypted = name.ends_with("encrypted");
    auto c = Conn("key", sshd.Port(), sshd.User());
    c.Auth.KeyPath = files.private_path;
    if (encrypted) console_.TypeOnConsole(std::string(test::kKeyPassphrase) + "\n");
    auto client = DialIt(c);
    ASSERT_TRUE(client) << name << ": " << client.error().Text() << "\n" << sshd.Log();
    // Shown hands over its text and empties it, so each round compares just its own prompt: one
    // question for a protected key, nothing for a plain one.
    EXPECT_EQ(console_.Shown(), encrypted ? "私钥口令: \n" : "") << name;
    // Starting a remote command is slow under sshd; once shows the connection is usable.
    if (name == "ed25519-openssh-plain") {
      EXPECT_EQ(Exec(**client, "echo logged-in"), "logged-in\n");
    }
  }
}

TEST_F(DialTest, WrongPassphraseFailsBeforeAnyConnectionWithoutASecondQuestion) {
  test::TestServer server({.methods = {"publickey"}});
  // Two answers are queued so that a second question would find input and appear as a second
  // prompt in Shown.
  console_.TypeOnConsole("wrong\nwrong\n");
  auto c = Conn("key", server.Port());
  c.Auth.KeyPath = test::KeySet::Get()["ed25519-openssh-encrypted"].private_path;
  auto client = DialIt(c);
  ASSERT_FALSE(client);
  EXPECT_THAT(client.error().Text(), StartsWith("解析私钥失败(口令错误?): "));
  EXPECT_EQ(console_.Shown(), "私钥口令: \n");
  // The passphrase is needed while the key is loaded, which comes before the connection, so the
  // server has counted none.
  EXPECT_EQ(server.Recording().connections, 0);
}

// OpenSSH's tools no longer make RSA keys this small; OpenSSL still does, in a form libssh reads.
TEST_F(DialTest, TooSmallRsaKeyIsRefusedInChinese) {
  test::TestServer server({.methods = {"publickey"}});
  const std::string key = home_.Path() + "/id_rsa_768";
  ASSERT_EQ(test::RunProgram({"openssl", "genrsa", "-traditional", "-out", key, "768"}), 0);
  auto c = Conn("key", server.Port());
  c.Auth.KeyPath = key;
  // This server is not in known_hosts, so a yes is ready in case the host key question comes.
  console_.Type("y\n");
  auto client = DialIt(c);
  ASSERT_FALSE(client);
  EXPECT_THAT(client.error().Text(),
              testing::HasSubstr("RSA 密钥只有 768 位,过短不安全,不予使用(至少需要 1024 位)"));
}

TEST_F(DialTest, UnknownSshdKeyIsSavedAsOpenSshWouldWriteIt) {
  // The host key is ECDSA while the login key is Ed25519, so the saved line cannot hold the wrong
  // one of the two unnoticed.
  test::Sshd sshd("ecdsa");
  const auto& key = test::KeySet::Get()["ed25519-openssh-plain"];
  sshd.Authorize(key.public_line);
  auto c = Conn("key", sshd.Port(), sshd.User());
  c.Auth.KeyPath = key.private_path;
  console_.Type("y\n");
  // The notice that the key was saved goes to standard error; capturing it keeps it out of the
  // test output.
  testing::internal::CaptureStderr();
  auto client = DialIt(c);
  testing::internal::GetCapturedStderr();
  ASSERT_TRUE(client) << client.error().Text();
  EXPECT_EQ(ReadText(known_hosts_),
            "[127.0.0.1]:" + std::to_string(sshd.Port()) + " " + sshd.HostKey() + "\n");
  // OpenSSH's own client accepts the line we wrote.
  EXPECT_EQ(test::RunProgram({"ssh", "-o", "BatchMode=yes", "-o", "StrictHostKeyChecking=yes", "-o",
                              "UserKnownHostsFile=" + known_hosts_, "-i", key.private_path, "-p",
                              std::to_string(sshd.Port()), sshd.User() + "@127.0.0.1", "true"}),
            0);
}

// --- test server: passwords, keyboard-interactive, partial success ----------------------------

class ServerDialTest : public DialTest {
 protected:
  std::unique_ptr<test::TestServer> server_;
  // Replaces an earlier server, if there is one, and makes the new one the trusted entry in
  // known_hosts. A test that wants an unknown or different host key therefore has to overwrite the
  // file after Start, not before.
  void Start(test::ServerScript script) {
    server_ = std::make_unique<test::TestServer>(std::move(script));
    Trust(server_->Port(), server_->HostKey());
  }
  std::string Address() const { return "127.0.0.1:" + std::to_string(server_->Port()); }
};

TEST_F(ServerDialTest, StoredPasswordAsksNothing) {
  Start({.methods = {"password", "keyboard-interactive"}, .password = "s3cret"});
  Store("c1", "s3cret");
  auto client = DialIt(Conn("password", server_->Port()));
  ASSERT_TRUE(client) << client.error().Text();
  EXPECT_EQ(console_.Shown(), "");
  EXPECT_EQ(server_->Recording().passwords, V{"s3cret"});
  // The none request comes first: an SSH client uses it to learn which methods the server accepts.
  // The stored password then goes out once.
  EXPECT_EQ(server_->Recording().auth_log, (V{"none", "password"}));
}

TEST_F(ServerDialTest, StoredPasswordAnswersHiddenQuestionsAndEchoedOnesAreAsked) {
  // The stored s3cret is refused as a password, so the dial moves on to keyboard-interactive.
  // There the flag of each question decides: true means echoed and goes to the user, who types
  // bob; false means hidden and is filled from the store.
  Start({.methods = {"password", "keyboard-interactive"},
         .password = "not-this-one",
         .questions = {{"用户名: ", true, "bob"}, {"Password: ", false, "s3cret"}}});
  Store("c1", "s3cret");
  console_.Type("bob\n");
  auto client = DialIt(Conn("password", server_->Port()));
  ASSERT_TRUE(client) << client.error().Text();
  // The hidden question is answered from the store and is not printed, so the text stops at the
  // echoed one.
  EXPECT_EQ(console_.Shown(), "服务器:\n  vesk-test\n  answer the questions\n  用户名: ");
  const auto rec = server_->Recording();
  EXPECT_EQ(rec.auth_log,
            (V{"none", "password", "keyboard-interactive", "keyboard-interactive-answers"}));
  EXPECT_EQ(rec.kbd_answers, (std::vector<V>{{"bob", "s3cret"}}));
}

TEST_F(ServerDialTest, LockedStoreMeansThePasswordIsTyped) {
  Start({.methods = {"password"}, .password = "typed"});
  Store("c1", "stored");
  // The new backend reads the same file but has not been unlocked, so the value "stored" is out of
  // reach and must not appear among the passwords sent.
  store_ = secrets::newFileBackend(home_.Path() + "/.vesk/secrets.enc");  // locked again
  console_.TypeOnConsole("typed\n");
  auto client = DialIt(Conn("password", server_->Port()));
  ASSERT_TRUE(client) << client.error().Text();
  EXPECT_EQ(console_.Shown(), "tester@127.0.0.1 的密码: \n");
  EXPECT_EQ(server_->Recording().passwords, V{"typed"});
}

TEST_F(ServerDialTest, PasswordIsAskedOnlyAfterTheHostKeyIsTrusted) {
  Start({.methods = {"password"}, .password = "typed"});
  // Start has just written a trusted entry; emptying the file makes the host unknown again.
  test::WriteText(known_hosts_, "");
  console_.Type("y\n");
  console_.TypeOnConsole("typed\n");
  testing::internal::CaptureStderr();
  auto client = DialIt(Conn("password", server_->Port()));
  testing::internal::GetCapturedStderr();
  ASSERT_TRUE(client) << client.error().Text();
  // Matching the start is enough to prove the order, since a password prompt shown earlier would
  // stand before the host key question.
  EXPECT_THAT(console_.Shown(), StartsWith("未知主机 " + Address() + ",指纹 SHA256:"));
  EXPECT_THAT(console_.Shown(), ::testing::IsEmpty());  // drained by the line above
}

TEST_F(ServerDialTest, TypedKeyboardInteractiveAnswersEachQuestionInOrder) {
  Start({.methods = {"keyboard-interactive"},
         .questions = {
             {"Code: ", true, "123456"}, {"Password: ", false, "pw"}, {"Again: ", true, "again"}}});
  // Echoed answers go in through Type and hidden ones through TypeOnConsole. These are separate
  // inputs, so the expected list 123456, pw, again shows that the answers were put back in
  // question order.
  console_.Type("123456\nagain\n");
  console_.TypeOnConsole("pw\n");
  auto client = DialIt(Conn("password", server_->Port()));
  ASSERT_TRUE(client) << client.error().Text();
  // The password method is not offered, so its question never comes.
  EXPECT_EQ(console_.Shown(), "服务器:\n  vesk-test\n  answer the questions\n  Code:   Password: \n  Again: ");
  EXPECT_EQ(server_->Recording().kbd_answers, (std::vector<V>{{"123456", "pw", "again"}}));
  EXPECT_EQ(server_->Recording().auth_log,
            (V{"none", "keyboard-interactive", "keyboard-interactive-answers"}));
}

TEST_F(ServerDialTest, PartialSuccessGoesOnFromKeyToPassword) {
  const auto& key = test::KeySet::Get()["ecdsa-openssh-plain"];
  // With key_then_password the server takes the key as a first step and still wants the password.
  // The dial has to carry on with its next method instead of treating the key as a failure or as a
  // finished login.
  Start({.methods = {"publickey", "password"},
         .password = "pw",
         .authorized_keys = {key.public_line},
         .key_then_password = true});
  console_.TypeOnConsole("pw\n");
  auto c = Conn("key+password", server_->Port());
  c.Auth.KeyPath = key.private_path;
  auto client = DialIt(c);
  ASSERT_TRUE(client) << client.error().Text();
  EXPECT_EQ(console_.Shown(), "tester@127.0.0.1 的密码: \n");
  const auto rec = server_->Recording();
  EXPECT_EQ(rec.auth_log.front(), "none");
  EXPECT_EQ(rec.auth_log.back(), "password");
  // The middle of the log is searched rather than compared in full, because public key
  // authentication can take a query about the key as well as the signed request.
  EXPECT_NE(std::find(rec.auth_log.begin(), rec.auth_log.end(), "publickey"), rec.auth_log.end());
  EXPECT_TRUE(rec.authenticated);
}

TEST_F(ServerDialTest, KeyAloneIsNotEnoughForAPartialServer) {
  const auto& key = test::KeySet::Get()["ed25519-pem-plain"];
  Start({.methods = {"publickey", "password"},
         .authorized_keys = {key.public_line},
         .key_then_password = true});
  // The type key yields publickey alone, so nothing is left for the password step. The dial fails,
  // names the one method it tried, and does not ask for a password that the configuration does not
  // mention.
  auto c = Conn("key", server_->Port());
  c.Auth.KeyPath = key.private_path;
  auto client = DialIt(c);
  ASSERT_FALSE(client);
  EXPECT_EQ(client.error().Text(), "SSH 握手失败(" + Address() + "): 认证失败(已尝试 publickey)");
  EXPECT_EQ(console_.Shown(), "");
}

TEST_F(ServerDialTest, EachMethodIsTriedOnceAndFailureNamesThem) {
  Start({.methods = {"password", "keyboard-interactive"},
         .password = "right",
         .questions = {{"Password: ", false, "right"}}});
  // wrong1 answers the password prompt and wrong2 the keyboard-interactive question. Neither
  // method is repeated after its failure, so each answer is recorded once.
  console_.TypeOnConsole("wrong1\nwrong2\n");
  auto client = DialIt(Conn("password", server_->Port()));
  ASSERT_FALSE(client);
  EXPECT_EQ(client.error().Text(),
            "SSH 握手失败(" + Address() + "): 认证失败(已尝试 password, keyboard-interactive)");
  EXPECT_EQ(console_.Shown(), "tester@127.0.0.1 的密码: \n服务器:\n  vesk-test\n  answer the questions\n  Password: \n");
  EXPECT_EQ(server_->Recording().passwords, V{"wrong1"});
  EXPECT_EQ(server_->Recording().kbd_answers, (std::vector<V>{{"wrong2"}}));
}

TEST_F(ServerDialTest, QuestionlessKeyboardInteractiveRoundsAreAnsweredUpToALimit) {
  const test::ServerScript script{.methods = {"keyboard-interactive"},
                                  .questions = {{"Code: ", true, "1"}}};
  // A few empty rounds before the question, as some servers send, ask nothing; their name and
  // instruction are still shown as the server's.
  auto fewer = script;
  // Two empty rounds and the one with the question make three rounds, hence three headers in the
  // expected text before Code.
  fewer.empty_kbd_rounds = 2;
  Start(fewer);
  console_.Type("1\n");
  auto client = DialIt(Conn("password", server_->Port()));
  ASSERT_TRUE(client) << client.error().Text();
  const std::string header = "服务器:\n  vesk-test\n  answer the questions\n";
  EXPECT_EQ(console_.Shown(), header + header + header + "  Code: ");
  // A server that keeps them coming is given up on, and nothing more is tried; rounds without
  // any text show nothing.
  auto endless = script;
  // Far more rounds than the client accepts, so the dial can end only by the client's own limit.
  endless.empty_kbd_rounds = 100000;
  endless.kbd_name = endless.kbd_instruction = "";
  Start(endless);
  // The first client outlives its server, which Start has already replaced, and is released by
  // this assignment.
  client = DialIt(Conn("password", server_->Port()));
  ASSERT_FALSE(client);
  EXPECT_EQ(client.error().Text(),
            "SSH 握手失败(" + Address() + "): 服务器的键盘交互认证超过 20 轮,已中止");
  // Twenty rounds are answered, each with an empty list; the next request ends the dial.
  EXPECT_EQ(server_->Recording().kbd_answers.size(), 20u);
  EXPECT_EQ(console_.Shown(), "");
}

TEST_F(ServerDialTest, AServerThatNeverFinishesAuthenticationRunsOutOfTime) {
  Start({.methods = {"keyboard-interactive"},
         .questions = {{"Code: ", true, "1"}},
         .kbd_silent = true});
  const auto start = std::chrono::steady_clock::now();
  // The allowance of 1500 ms appears as 2 seconds in the message, which gives whole seconds.
  auto client =
      DialIt(Conn("password", server_->Port()), {.server_time = std::chrono::milliseconds(1500)});
  const auto took = std::chrono::steady_clock::now() - start;
  ASSERT_FALSE(client);
  EXPECT_EQ(client.error().Text(),
            "SSH 握手失败(" + Address() + "): 认证超时: 服务器在 2 秒内未完成认证");
  // The bound is well above 1.5 seconds to leave room for a slow machine, yet still shows that the
  // dial gave up by itself.
  EXPECT_LT(took, std::chrono::seconds(8));
}

TEST_F(ServerDialTest, TimeSpentAnsweringDoesNotCountAgainstTheServer) {
  Start({.methods = {"keyboard-interactive"}, .questions = {{"Code: ", true, "1"}}});
  // The answer comes well after the server's whole allowance.
  std::thread late([this] {
    // The answer takes 1500 ms while the server is allowed 1000 ms, so the dial would time out if
    // the clock kept running during a question.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    console_.Type("1\n");
  });
  auto client =
      DialIt(Conn("password", server_->Port()), {.server_time = std::chrono::milliseconds(1000)});
  // The join has to come before the assertion: a failed ASSERT leaves the test, and destroying a
  // thread that is still joinable ends the whole program.
  late.join();
  ASSERT_TRUE(client) << client.error().Text();
}

// --- host keys during the handshake -----------------------------------------------------------

TEST_F(ServerDialTest, UnknownHostKeysOfEveryTypeAreAskedAndSaved) {
  for (const std::string type : {"ed25519", "ecdsa", "rsa"}) {
    Start({.host_key_type = type, .password = "pw"});
    test::WriteText(known_hosts_, "");
    // With the password stored, the host key question is the one thing the user has to answer.
    Store("c1", "pw");
    console_.Type("y\n");
    testing::internal::CaptureStderr();
    auto client = DialIt(Conn("password", server_->Port()));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "主机密钥已保存至 " + known_hosts_ + "\n");
    ASSERT_TRUE(client) << type << ": " << client.error().Text();
    EXPECT_EQ(ReadText(known_hosts_),
              "[127.0.0.1]:" + std::to_string(server_->Port()) + " " + server_->HostKey() + "\n");
    // The next dial knows the host.
    console_.Shown();
    // No answer is queued this time, so the dial has to find the line saved a moment ago.
    ASSERT_TRUE(DialIt(Conn("password", server_->Port())));
    EXPECT_EQ(console_.Shown(), "");
  }
}

TEST_F(ServerDialTest, RefusedHostKeyEndsTheHandshakeBeforeAuthentication) {
  Start({});
  test::WriteText(known_hosts_, "");
  console_.Type("n\n");
  auto client = DialIt(Conn("password", server_->Port()));
  ASSERT_FALSE(client);
  EXPECT_EQ(client.error().Text(), "SSH 握手失败(" + Address() + "): 用户拒绝信任该主机密钥");
  // Not even the none request was sent, so a host the user turned down learns neither user name
  // nor password.
  EXPECT_TRUE(server_->Recording().auth_log.empty());
  EXPECT_EQ(ReadText(known_hosts_), "");
}

TEST_F(ServerDialTest, KnownHostFormsAreSilent) {
  Start({.password = "pw"});
  Store("c1", "pw");
  const std::string port = std::to_string(server_->Port());
  // An exact entry, a wildcard, and a list of patterns. In the list, !nothing excludes a name that
  // does not match this host, so the exact pattern beside it still counts.
  const std::string forms[] = {
      "[127.0.0.1]:" + port + " " + server_->HostKey() + "\n",
      "[127.0.0.*]:" + port + " " + server_->HostKey() + "\n",
      "other,[127.0.0.1]:" + port + ",!nothing " + server_->HostKey() + "\n",
      "hashed",
  };
  for (const auto& form : forms) {
    // The hashed form is made by ssh-keygen, which rewrites the first form in place. The |1|
    // prefix marks a hashed host name and confirms that the rewrite took place.
    if (form == "hashed") {
      test::WriteText(known_hosts_, forms[0]);
      ASSERT_EQ(test::RunProgram({"ssh-keygen", "-q", "-H", "-f", known_hosts_}), 0);
      ASSERT_THAT(ReadText(known_hosts_), StartsWith("|1|"));
    } else {
      test::WriteText(known_hosts_, form);
    }
    auto client = DialIt(Conn("password", server_->Port()));
    ASSERT_TRUE(client) << form << ": " << client.error().Text();
    EXPECT_EQ(console_.Shown(), "") << form;
  }
}

TEST_F(ServerDialTest, ChangedOrRevokedHostKeyIsRefused) {
  Start({.host_key_type = "ecdsa"});
  const std::string port = std::to_string(server_->Port());
  test::TestServer other({.host_key_type = "ed25519"});
  test::TestServer same_type({.host_key_type = "ecdsa"});
  // The server offers an ECDSA key. A recorded key of another type and a different key of the same
  // type must both count as a change, not as an unknown host that could be accepted with a yes.
  for (const auto& recorded : {other.HostKey(), same_type.HostKey()}) {
    const std::string file = "[127.0.0.1]:" + port + " " + recorded + "\n";
    test::WriteText(known_hosts_, file);
    auto client = DialIt(Conn("password", server_->Port()));
    ASSERT_FALSE(client);
    EXPECT_EQ(client.error().Text(), "SSH 握手失败(" + Address() + "): 警告: " + Address() +
                                         " 的主机密钥与记录不符,可能是中间人攻击,已拒绝连接");
    // A refusal must leave the recorded key in place; replacing it would make the next dial accept
    // the changed one.
    EXPECT_EQ(ReadText(known_hosts_), file);
  }
  // The pattern * covers every host, so the refusal rests on the key itself.
  test::WriteText(known_hosts_, "@revoked * " + server_->HostKey() + "\n");
  auto revoked = DialIt(Conn("password", server_->Port()));
  ASSERT_FALSE(revoked);
  EXPECT_THAT(revoked.error().Text(), HasSubstr("吊销"));
  EXPECT_EQ(console_.Shown(), "");
  // Checked once for the three dials: none of them reached authentication.
  EXPECT_TRUE(server_->Recording().auth_log.empty());
}

TEST_F(ServerDialTest, MalformedKnownHostsFailsBeforeAnyConnection) {
  Start({});
  test::WriteText(known_hosts_, "web01\n");
  auto client = DialIt(Conn("password", server_->Port()));
  ASSERT_FALSE(client);
  EXPECT_THAT(client.error().Text(),
              StartsWith("加载 known_hosts 失败: " + known_hosts_ + " 第 1 行"));
  EXPECT_EQ(server_->Recording().connections, 0);
}

// --- addresses and the connection itself ------------------------------------------------------

TEST_F(DialTest, UnreachableAddressNamesTheAddress) {
  // No server is started on this port, so both connection attempts should fail. The IPv6 address
  // is put in brackets in the message, which keeps its colons apart from the port.
  const int port = test::FreePort();
  for (const auto& [host, address] :
       {std::pair<std::string, std::string>{"127.0.0.1", "127.0.0.1:" + std::to_string(port)},
        {"::1", "[::1]:" + std::to_string(port)}}) {
    auto c = Conn("password", port);
    c.Host = host;
    auto client = DialIt(c);
    ASSERT_FALSE(client);
    EXPECT_THAT(client.error().Text(), StartsWith("连接 " + address + " 失败: "));
  }
}

TEST_F(ServerDialTest, ClientOpensSessionsAndClosesTwiceSafely) {
  // The Hang step leaves the shell open after its text, so that Close meets a channel still in
  // use.
  Start({.password = "pw", .shell = {test::ShellStep::Send("hi\n"), test::ShellStep::Hang()}});
  Store("c1", "pw");
  auto client = DialIt(Conn("password", server_->Port()));
  ASSERT_TRUE(client) << client.error().Text();
  EXPECT_EQ((*client)->Address(), Address());
  auto channel = (*client)->OpenSession();
  ASSERT_TRUE(channel) << channel.error().Text();
  ASSERT_EQ(ssh_channel_request_shell(channel->Get()), SSH_OK);
  char buf[8];
  // "hi\n" is three bytes, which fit in the buffer of eight.
  EXPECT_EQ(ssh_channel_read(channel->Get(), buf, sizeof buf, 0), 3);
  // Closing frees the channel inside libssh; the handle outliving it must not free it again.
  (*client)->Close();
  (*client)->Close();
  EXPECT_TRUE((*client)->Closed());
  // The server notices the end of the connection in its own time, so the test waits for the record
  // instead of reading it at once.
  EXPECT_TRUE(server_->WaitFor([](const test::Recorded& r) { return r.client_closed; }));
  // Opening a session after Close has to give a kClosed error rather than reach into the
  // connection that is gone.
  EXPECT_TRUE((*client)->OpenSession().error().Is(ErrorKind::kClosed));
}

}  // namespace
}  // namespace vesk::ssh
