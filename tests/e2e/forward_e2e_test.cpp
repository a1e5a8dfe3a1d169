// Port forwards saved with a connection, as a user meets them: `vesk connect` in a real terminal
// against OpenSSH's sshd, with real local clients and servers on 127.0.0.1.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "runner_fixture.hpp"
#include "store/store.hpp"
#include "support/ssh/agents.hpp"
#include "support/ssh/forward_peers.hpp"
#include "support/ssh/keys.hpp"
#include "support/ssh/sshd.hpp"

namespace vesk::test {
namespace {

std::string Bytes(std::initializer_list<int> values) {
  std::string out;
  for (const int v : values) out += static_cast<char>(v);
  return out;
}

std::string PortBytes(int port) {
  return Bytes({(port >> 8) & 0xff, port & 0xff});
}

// Through the SOCKS proxy at `proxy`, to 127.0.0.1 (or "localhost" by name) at `port`: the
// handshake's answer is checked, then the round trip as above.
std::string SocksRoundTrip(int proxy, int version, bool by_name, int port,
                           const std::string& request) {
  Fd fd = Dial(proxy);
  if (fd.Get() < 0) return "(no connection)";
  std::string hello;
  size_t answer_size = 0;
  if (version == 4) {
    hello = Bytes({4, 1}) + PortBytes(port) +
            (by_name ? Bytes({0, 0, 0, 1}) + "user" + Bytes({0}) + "localhost" + Bytes({0})
                     : Bytes({127, 0, 0, 1}) + "user" + Bytes({0}));
    answer_size = 8;
  } else {
    hello = Bytes({5, 1, 0}) + Bytes({5, 1, 0}) +
            (by_name ? Bytes({3, 9}) + "localhost" : Bytes({1, 127, 0, 0, 1})) + PortBytes(port);
    answer_size = 2 + 10;
  }
  // The request right behind the handshake: bytes a client sends early are kept for the target.
  if (!SendAll(fd.Get(), hello + request)) return "(send failed)";
  shutdown(fd.Get(), SHUT_WR);
  const std::string answer = Receive(fd.Get(), answer_size);
  const bool granted = version == 4 ? answer.size() == 8 && answer[1] == 90
                                    : answer.size() == 12 && answer[3] == 0;
  if (!granted) return "(refused)";
  return Receive(fd.Get());
}

// The other way round through the forward at `port`: the far end half-closes first and still
// hears the client.
void ExpectServerSpeaksFirst(int port, EchoServer& greeter) {
  Fd fd = Dial(port);
  EXPECT_EQ(Receive(fd.Get()), "hello");
  EXPECT_TRUE(SendAll(fd.Get(), "late words"));
  shutdown(fd.Get(), SHUT_WR);
  EXPECT_EQ(Receive(fd.Get()), "");
  EXPECT_EQ(greeter.Heard(10), "late words");
}

class ForwardE2E : public RunnerE2E {
 protected:
  void SetUp() override {
    RunnerE2E::SetUp();
    key_ = MakeKey(home_.Path(), "id_ed25519", "ed25519");
  }

  // Saves the key connection "f0" to `server` with the forwards, its host key already known;
  // with a jump server, "f0" is reached through the saved connection "hop" to it.
  void Save(Sshd& server, const std::vector<std::string>& forwards, bool forward_only,
            Sshd* jump = nullptr) {
    store::Config cfg;
    std::filesystem::create_directories(home_.Path() + "/.vesk");
    std::ofstream known(home_.Path() + "/.vesk/known_hosts");
    if (jump != nullptr) {
      cfg.Connections.push_back(KeyConnection("hop", *jump));
      known << "[127.0.0.1]:" << jump->Port() << " " << jump->HostKey() << "\n";
    }
    model::Connection conn = KeyConnection("f0", server);
    conn.forwards = forwards;
    conn.forward_only = forward_only;
    conn.agent_forward = agent_forward_;
    if (jump != nullptr) conn.jump = "hop";
    cfg.Connections.push_back(conn);
    known << "[127.0.0.1]:" << server.Port() << " " << server.HostKey() << "\n";
    known.close();
    ASSERT_TRUE(store::New(home_.Path() + "/.vesk/config.json").Save(cfg).has_value());
  }

  model::Connection KeyConnection(const std::string& id, Sshd& server) {
    server.Authorize(key_.public_line);
    model::Connection conn;
    conn.ID = id;
    conn.Name = "隧道";
    conn.Host = "127.0.0.1";
    conn.Port = server.Port();
    conn.Username = server.User();
    conn.Auth.Type = "key";
    conn.Auth.KeyPath = "~/id_ed25519";
    return conn;
  }

  // Types a line into the remote shell and waits for what it prints.
  void Remote(const std::string& line, const std::string& shown) {
    tmux_->SendText(line);
    tmux_->SendKeys({"Enter"});
    EXPECT_TRUE(tmux_->WaitFor(shown)) << line;
  }
  void ExitShell(const std::string& tag) {
    tmux_->SendText("exit");
    tmux_->SendKeys({"Enter"});
    EXPECT_EQ(ExitStatus(tag), 0);
  }

  KeyFiles key_;
  EchoServer echo_;
  bool agent_forward_ = false;
};

std::string R(int port, int target) {
  return "R " + std::to_string(port) + ":127.0.0.1:" + std::to_string(target);
}

// The base64 part of a .pub line: what `ssh-add -L` prints of the key.
std::string KeyBlob(const KeyFiles& key) {
  const size_t start = key.public_line.find(' ') + 1;
  return key.public_line.substr(start, key.public_line.find(' ', start) - start);
}

std::string L(int port, int target) {
  return "L " + std::to_string(port) + ":127.0.0.1:" + std::to_string(target);
}

TEST_F(ForwardE2E, TunnelOnlyCarriesLocalAndSocksUntilCtrlC) {
  Sshd sshd;
  const int local = FreePort();
  const int socks = FreePort();
  const int refusing = FreePort();  // its target: a port nobody listens on
  const int closed = FreePort();
  Fd taken = ListenOn(0);
  const int busy = PortOf(taken);
  EchoServer greeter(true);
  const int greeting_port = FreePort();
  Save(sshd,
       {L(local, echo_.Port()), "D " + std::to_string(socks), L(busy, echo_.Port()),
        L(refusing, closed), L(greeting_port, greeter.Port())},
       true);
  StartVesk("connect f0", "tunnel");
  ASSERT_TRUE(tmux_->WaitFor("端口转发已建立,按 Ctrl+C 结束"));
  const std::string screen = tmux_->Capture();
  EXPECT_NE(screen.find("本地转发 127.0.0.1:" + std::to_string(local) + " → 127.0.0.1:" +
                        std::to_string(echo_.Port())),
            std::string::npos)
      << screen;
  EXPECT_NE(screen.find("SOCKS 代理 127.0.0.1:" + std::to_string(socks)), std::string::npos);
  // A port in use costs that forward alone.
  EXPECT_NE(screen.find("本地转发 127.0.0.1:" + std::to_string(busy) + " → 127.0.0.1:" +
                        std::to_string(echo_.Port()) + " 失败: 端口已被占用"),
            std::string::npos)
      << screen;

  EXPECT_EQ(RoundTrip(local, "hello"), "echo:hello");
  ExpectServerSpeaksFirst(greeting_port, greeter);
  // A target that refuses closes that connection alone.
  EXPECT_EQ(RoundTrip(refusing, "anyone?"), "");
  const std::string big(3 << 20, 'x');
  EXPECT_EQ(RoundTrip(local, big), "echo:" + big);
  for (const int version : {4, 5}) {
    for (const bool by_name : {false, true}) {
      SCOPED_TRACE(std::to_string(version) + (by_name ? " by name" : " by address"));
      EXPECT_EQ(SocksRoundTrip(socks, version, by_name, echo_.Port(), "via-socks"),
                "echo:via-socks");
    }
  }
  EXPECT_EQ(SocksRoundTrip(socks, 5, false, closed, "nobody"), "(refused)");

  tmux_->SendKeys({"C-c"});
  EXPECT_EQ(ExitStatus("tunnel"), 0);
  // Every listener is gone with the run.
  for (const int port : {local, socks, refusing}) {
    EXPECT_GE(ListenOn(port).Get(), 0) << port;
  }
}

// Hundreds of connections at once through one forward, each with bytes of its own: nothing
// waits for another, and nothing is mixed up or lost.
TEST_F(ForwardE2E, ManyConnectionsAtOnceKeepTheirBytes) {
  Sshd sshd;
  const int local = FreePort();
  Save(sshd, {L(local, echo_.Port())}, true);
  StartVesk("connect f0", "many");
  ASSERT_TRUE(tmux_->WaitFor("端口转发已建立,按 Ctrl+C 结束"));
  constexpr int kConnections = 200;
  std::vector<std::string> answers(kConnections);
  std::vector<std::thread> clients;
  for (int i = 0; i < kConnections; ++i) {
    clients.emplace_back([&, i] {
      answers[i] = RoundTrip(local, std::string(20000 + i * 97, static_cast<char>('a' + i % 26)));
    });
  }
  for (std::thread& t : clients) t.join();
  int intact = 0;
  for (int i = 0; i < kConnections; ++i) {
    intact += answers[i] == "echo:" + std::string(20000 + i * 97, static_cast<char>('a' + i % 26));
  }
  EXPECT_EQ(intact, kConnections);
  tmux_->SendKeys({"C-c"});
  EXPECT_EQ(ExitStatus("many"), 0);
}

// Through a jump host the forwards go over the target's connection: the target opens the
// channels to the far end, the hop only the one to the target.
TEST_F(ForwardE2E, ForwardsOfAJumpedConnectionGoOverTheTarget) {
  Sshd hop("ed25519", "", "LogLevel DEBUG1\n");
  Sshd target("ed25519", "", "LogLevel DEBUG1\n");
  const int local = FreePort();
  Save(target, {L(local, echo_.Port())}, true, &hop);
  StartVesk("connect f0", "jump");
  ASSERT_TRUE(tmux_->WaitFor("端口转发已建立,按 Ctrl+C 结束"));
  EXPECT_EQ(RoundTrip(local, "jumped"), "echo:jumped");
  const std::string opened = "target 127.0.0.1 port " + std::to_string(echo_.Port());
  EXPECT_NE(target.Log().find(opened), std::string::npos) << target.Log();
  EXPECT_EQ(hop.Log().find(opened), std::string::npos);
  tmux_->SendKeys({"C-c"});
  EXPECT_EQ(ExitStatus("jump"), 0);
  EXPECT_GE(ListenOn(local).Get(), 0);
}

// In a shell session the forwards work beside the shell, and one that cannot be set up costs
// only itself.
TEST_F(ForwardE2E, ForwardsRunBesideTheShell) {
  Sshd sshd;
  const int local = FreePort();
  Fd taken = ListenOn(0);
  const int busy = PortOf(taken);
  Save(sshd, {L(busy, echo_.Port()), L(local, echo_.Port())}, false);
  StartVesk("connect f0", "shell");
  ASSERT_TRUE(tmux_->WaitFor("本地转发 127.0.0.1:" + std::to_string(local)));
  ASSERT_TRUE(tmux_->WaitFor(std::to_string(busy) + " → 127.0.0.1:" +
                             std::to_string(echo_.Port()) + " 失败: 端口已被占用"));
  tmux_->SendText("unset HISTFILE; echo shell-$((6*7))");
  tmux_->SendKeys({"Enter"});
  ASSERT_TRUE(tmux_->WaitFor("shell-42"));
  EXPECT_EQ(RoundTrip(local, "beside"), "echo:beside");
  tmux_->SendText("exit");
  tmux_->SendKeys({"Enter"});
  EXPECT_EQ(ExitStatus("shell"), 0);
  EXPECT_GE(ListenOn(local).Get(), 0);
}

// A server that stops answering ends a tunnel-only run with the reconnect question, within the
// keepalive's bound; its listeners are gone once the run is.
TEST_F(ForwardE2E, TunnelOnlyAsksToReconnectWhenTheServerIsLost) {
  Sshd sshd;
  const int local = FreePort();
  Save(sshd, {L(local, echo_.Port())}, true);
  constexpr auto kInterval = 500ms;
  StartShortKeepalive(kInterval, "connect f0", "lost");
  ASSERT_TRUE(tmux_->WaitFor("端口转发已建立,按 Ctrl+C 结束"));
  EXPECT_EQ(RoundTrip(local, "up"), "echo:up");
  const std::vector<pid_t> session = sshd.SessionProcesses();
  ASSERT_FALSE(session.empty());
  const auto lost = std::chrono::steady_clock::now();
  for (const pid_t pid : session) kill(pid, SIGSTOP);
  EXPECT_TRUE(tmux_->WaitFor("是否重新连接? [y/N]:", 15s));
  EXPECT_LT(std::chrono::steady_clock::now() - lost, 4 * kInterval + 5s);
  for (const pid_t pid : session) kill(pid, SIGKILL);
  EXPECT_TRUE(tmux_->WaitFor("连接中断: 连接已断开"));
  EXPECT_GE(ListenOn(local).Get(), 0);
  tmux_->SendText("n");
  tmux_->SendKeys({"Enter"});
  EXPECT_EQ(ExitStatus("lost"), 1);
}

// The server listens for a remote forward; what connects there reaches the entry's target,
// both ways and with the ends passed on, and a target that refuses costs that connection alone.
TEST_F(ForwardE2E, RemoteForwardsCarryBytesBothWays) {
  Sshd sshd;
  const int remote = FreePort();
  const int greeting = FreePort();
  const int refusing = FreePort();
  EchoServer greeter(true);
  Save(sshd, {R(remote, echo_.Port()), R(greeting, greeter.Port()), R(refusing, FreePort())},
       true);
  StartVesk("connect f0", "remote");
  ASSERT_TRUE(tmux_->WaitFor("端口转发已建立,按 Ctrl+C 结束")) << sshd.Log();
  EXPECT_NE(tmux_->Capture().find("远程转发 服务器 " + std::to_string(remote) + " → 127.0.0.1:" +
                                  std::to_string(echo_.Port())),
            std::string::npos)
      << tmux_->Capture();
  EXPECT_EQ(RoundTrip(remote, "hello"), "echo:hello");
  ExpectServerSpeaksFirst(greeting, greeter);
  EXPECT_EQ(RoundTrip(refusing, "anyone?"), "");
  const std::string big(3 << 20, 'y');
  EXPECT_EQ(RoundTrip(remote, big), "echo:" + big);
  tmux_->SendKeys({"C-c"});
  EXPECT_EQ(ExitStatus("remote"), 0);
}

// A remote forward's target that never answers holds up its own connection alone: while vesk
// still dials it, the shell echoes and another remote forward carries bytes; once the dial gives
// up that connection is closed, and a session that ends during a dial ends at once.
TEST_F(ForwardE2E, ASilentRemoteTargetHoldsUpNothingElse) {
  Sshd sshd;
  const int remote = FreePort();
  const int stalled = FreePort();
  SilentTarget silent;
  Save(sshd, {R(remote, echo_.Port()), R(stalled, silent.Port())}, false);
  StartVesk("connect f0", "silent");
  Remote("unset HISTFILE; echo shell-$((6*7))", "shell-42");
  Fd waiting = Dial(stalled);
  ASSERT_GE(waiting.Get(), 0);
  ASSERT_TRUE(WaitForDialTo(silent.Port()));
  // Well inside the dial's limit of ten seconds.
  tmux_->SendText("echo still-$((6*8))");
  tmux_->SendKeys({"Enter"});
  EXPECT_TRUE(tmux_->WaitFor("still-48", 3s));
  EXPECT_EQ(RoundTrip(remote, "beside"), "echo:beside");
  EXPECT_EQ(Receive(waiting.Get()), "");
  EXPECT_EQ(RoundTrip(remote, "after"), "echo:after");

  Fd last = Dial(stalled);
  ASSERT_TRUE(WaitForDialTo(silent.Port()));
  const auto ending = std::chrono::steady_clock::now();
  ExitShell("silent");
  EXPECT_LT(std::chrono::steady_clock::now() - ending, 5s);
}

// What a remote client sends before the forward's target answers, its end included, waits in
// the channel and reaches the target once it does.
TEST_F(ForwardE2E, EarlyBytesWaitForALateTarget) {
  Sshd sshd;
  const int remote = FreePort();
  SilentTarget late;
  Save(sshd, {R(remote, late.Port())}, true);
  StartVesk("connect f0", "late");
  ASSERT_TRUE(tmux_->WaitFor("端口转发已建立,按 Ctrl+C 结束")) << sshd.Log();
  Fd client = Dial(remote);
  ASSERT_TRUE(SendAll(client.Get(), "early"));
  shutdown(client.Get(), SHUT_WR);
  ASSERT_TRUE(WaitForDialTo(late.Port()));
  EchoServer answering(false, late.Answer());
  EXPECT_EQ(Receive(client.Get()), "echo:early");
  tmux_->SendKeys({"C-c"});
  EXPECT_EQ(ExitStatus("late"), 0);
}

// A server that allows no remote forwards: the entry's line says so and the shell goes on.
TEST_F(ForwardE2E, ARefusedRemoteForwardIsOneLine) {
  Sshd sshd("ed25519", "", "AllowTcpForwarding local\n");
  const int remote = FreePort();
  const int local = FreePort();
  Save(sshd, {R(remote, echo_.Port()), L(local, echo_.Port())}, false);
  StartVesk("connect f0", "refused");
  ASSERT_TRUE(tmux_->WaitFor("远程转发 服务器 " + std::to_string(remote) + " → 127.0.0.1:" +
                             std::to_string(echo_.Port()) + " 失败: 服务器拒绝了远程转发"));
  Remote("unset HISTFILE; echo shell-$((6*7))", "shell-42");
  EXPECT_EQ(RoundTrip(local, "still"), "echo:still");
  ExitShell("refused");
}

// With agent forwarding the remote side's agent is vesk's proxy: it lists the connection's own
// key alone and signs with it only; without it the remote side has no agent.
TEST_F(ForwardE2E, AForwardedAgentOffersTheNamedKeyOnly) {
  SshAgent agent;
  const KeyFiles other = MakeKey(home_.Path(), "other", "ed25519");
  agent.Add(key_.private_path);
  agent.Add(other.private_path);
  Sshd sshd;
  Local("export SSH_AUTH_SOCK=" + agent.Socket());
  for (const bool forwarded : {true, false}) {
    SCOPED_TRACE(forwarded ? "forwarded" : "not forwarded");
    agent_forward_ = forwarded;
    Save(sshd, {}, false);
    const std::string tag = forwarded ? "agent" : "none";
    StartVesk("connect f0", tag);
    Remote("unset HISTFILE; echo up-$((6*7))", "up-42");
    if (forwarded) {
      Remote("echo keys-$(ssh-add -L | wc -l)-$(ssh-add -L | grep -c " + KeyBlob(key_) + ")",
             "keys-1-1");
      Remote("ssh-add -T " + key_.public_path + " && echo signed-$((1+1))", "signed-2");
      Remote("ssh-add -T " + other.public_path + " || echo refused-$((2+2))", "refused-4");
    } else {
      Remote("echo sock-[$SSH_AUTH_SOCK]-$(ssh-add -l >/dev/null 2>&1; echo $?)", "sock-[]-2");
    }
    ExitShell(tag);
  }
}

// Failures before any forward runs: each is one Chinese line, then the usual question.
TEST_F(ForwardE2E, ForwardsThatCannotRunAreTold) {
  Sshd sshd;
  struct Case {
    const char* tag;
    std::vector<std::string> forwards;
    std::string told;
  };
  Fd taken = ListenOn(0);
  const std::string busy = std::to_string(PortOf(taken));
  const Case cases[] = {
      {"malformed", {"L 0:db:5432"}, "连接中断: 转发设置 \"L 0:db:5432\" 有误"},
      {"none", {"L " + busy + ":db:1", "D " + busy}, "连接中断: 没有可用的端口转发"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tag);
    Save(sshd, c.forwards, true);
    StartVesk("connect f0", c.tag);
    EXPECT_TRUE(tmux_->WaitFor(c.told));
    ASSERT_TRUE(tmux_->WaitFor("是否重新连接? [y/N]:"));
    tmux_->SendText("n");
    tmux_->SendKeys({"Enter"});
    EXPECT_EQ(ExitStatus(c.tag), 1);
  }
}

}  // namespace
}  // namespace vesk::test
