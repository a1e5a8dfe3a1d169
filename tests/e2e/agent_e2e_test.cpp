// Agent connections as a user meets them: started from the manager, and `vesk connect` with an
// agent that fails, against OpenSSH's sshd and ssh-agent.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>

#include "manager_fixture.hpp"
#include "run_connect.hpp"
#include "support/env.hpp"
#include "support/ssh/agents.hpp"
#include "support/ssh/keys.hpp"
#include "support/ssh/sshd.hpp"

namespace vesk::test {
namespace {

// An agent holding the one key sshd accepts, and a saved "agent" connection to sshd.
class AgentE2E : public ManagerE2E {
 protected:
  void SetUp() override {
    const KeyFiles key = MakeKey(sshd_.Dir(), "id", "ecdsa");
    agent_.Add(key.private_path);
    sshd_.Authorize(key.public_line);
    WriteConfig(
        {MakeConnection("g1", "代理", "本地", "127.0.0.1", sshd_.Port(), sshd_.User(), "agent")});
    TrustHost(sshd_.Port(), sshd_.HostKey());
  }

  Sshd sshd_;
  SshAgent agent_;
};

TEST_F(AgentE2E, AnAgentConnectionLogsInWithoutAQuestion) {
  ScopedEnv auth_sock("SSH_AUTH_SOCK", agent_.Socket());
  const std::string saved = ConfigText();
  Start();
  tmux_->SendKeys({"j"});  // from the group's row to the connection's
  ASSERT_TRUE(WaitSelected("代理"));
  tmux_->SendKeys({"Enter"});
  ASSERT_TRUE(tmux_->WaitFor("正在连接 代理 ("));
  tmux_->SendText("echo vesk-agent-$((6*7))");
  tmux_->SendKeys({"Enter"});
  ASSERT_TRUE(tmux_->WaitFor("vesk-agent-42")) << sshd_.Log();
  tmux_->SendText("exit");
  tmux_->SendKeys({"Enter"});
  ASSERT_TRUE(tmux_->WaitFor("与 代理 的会话已结束"));
  // Only the time of the last connection is new in the settings.
  const auto conns = LoadConfig().Connections;
  ASSERT_EQ(conns.size(), 1u);
  EXPECT_TRUE(conns[0].LastConnectedAt.has_value());
  auto without_time = conns[0];
  without_time.LastConnectedAt.reset();
  WriteConfig({without_time});
  EXPECT_EQ(ConfigText(), saved);
  QuitRestoresTerminal();
}

TEST_F(AgentE2E, AFailingAgentEndsTheRunnerWithAReasonNotASignal) {
  using Sign = FakeAgentScript::Sign;
  struct Case {
    Sign sign;
    std::string text;
  };
  const Case cases[] = {
      {Sign::kClose, "SSH agent 在签名前关闭了连接"},
      {Sign::kRefuse, "SSH agent 拒绝签名"},
  };
  for (const auto& c : cases) {
    FakeAgent fake({.forward_to = agent_.Socket(), .sign = c.sign});
    ScopedEnv auth_sock("SSH_AUTH_SOCK", fake.Socket());
    const auto [out, status] = RunConnect(home_.Path(), "g1");
    EXPECT_EQ(status, 1) << out;
    EXPECT_NE(out.find(c.text), std::string::npos) << out;
    EXPECT_EQ(fake.SignRequests(), 1) << out;
  }
  ScopedEnv no_agent("SSH_AUTH_SOCK", std::nullopt);
  const auto [out, status] = RunConnect(home_.Path(), "g1");
  EXPECT_EQ(status, 1) << out;
  EXPECT_NE(out.find("未找到 SSH agent: 环境变量 SSH_AUTH_SOCK 未设置"), std::string::npos) << out;
}

}  // namespace
}  // namespace vesk::test
