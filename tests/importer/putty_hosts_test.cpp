/*
 * Converts PuTTY sessions, supplied as in-memory maps of registry values, into hosts and checks
 * each field. PuttyHosts receives the whole list at once because a session's proxy may name
 * another session. Results are read by index in input order, and a session that cannot be used
 * keeps its row with an error text.
 */
#include <gtest/gtest.h>

#include "importer/putty_sessions.hpp"

namespace vesk::importer {
namespace {

PuttyRegistrySession Session(std::string key, std::map<std::string, std::string> text,
                             std::map<std::string, uint32_t> number = {}) {
  return {std::move(key), std::move(text), std::move(number), {}};
}

TEST(PuttyHosts, MapsTheSessionsValues) {
  const std::vector<PuttyRegistrySession> sessions = {
      Session("Default%20Settings", {{"HostName", "ignored"}}),
      Session("my%20web", {{"HostName", "root@10.0.0.5"}, {"PublicKeyFile", "C:\\k\\web.ppk"},
                           {"PortForwardings", "L8080=localhost:80,4R9000=[::1]:3000,D1080,X"}},
              {{"PortNumber", 2200}, {"AgentFwd", 1}, {"X11Forward", 1}}),
      Session("inner", {{"HostName", "10.1.1.1"}, {"UserName", "ops"}, {"ProxyHost", "my web"}},
              {{"ProxyMethod", 6}}),
      Session("direct-proxy", {{"HostName", "db"}, {"ProxyHost", "gw"}, {"ProxyUsername", "j"}},
              {{"ProxyMethod", 6}, {"ProxyPort", 2022}, {"ssh_no_shell", 1}}),
      Session("socks", {{"HostName", "s"}}, {{"ProxyMethod", 2}}),
      Session("telnet", {{"HostName", "t"}, {"Protocol", "telnet"}}),
      Session("nohost", {}),
  };
  const auto hosts = PuttyHosts(sessions);
  // Seven sessions give six rows: the default settings are dropped despite having a HostName,
  // while telnet and nohost remain as errors.
  ASSERT_EQ(hosts.size(), 6u);

  const ImportedHost& web = hosts[0].host;
  EXPECT_EQ(hosts[0].session, "my web");
  EXPECT_EQ(web.name, "my web");
  // The user comes from the "root@" prefix of HostName, as this session has no UserName.
  EXPECT_EQ(web.user + "@" + web.host + ":" + std::to_string(web.port), "root@10.0.0.5:2200");
  EXPECT_EQ(web.identity, "C:\\k\\web.ppk");
  // Each entry is rewritten: "4R9000=[::1]:3000" loses its leading 4 and becomes "R
  // 9000:[::1]:3000". The unusable "X" goes to the notes without costing the others.
  EXPECT_EQ(web.forwards,
            (std::vector<std::string>{"L 8080:localhost:80", "R 9000:[::1]:3000", "D 1080"}));
  EXPECT_EQ(web.notes, std::vector<std::string>{"转发未导入: X"});
  EXPECT_TRUE(web.agent_forward);
  EXPECT_EQ(web.not_imported, std::vector<std::string>{"X11Forward"});

  const ImportedHost& inner = hosts[1].host;
  // ProxyHost "my web" has to match the decoded session name, not the key "my%20web".
  ASSERT_TRUE(inner.jump);
  EXPECT_EQ(inner.jump->name, "my web");  // the proxy names a session: its settings
  EXPECT_EQ(inner.jump->host, "10.0.0.5");
  EXPECT_EQ(inner.jump->port, 2200);

  const ImportedHost& proxied = hosts[2].host;
  ASSERT_TRUE(proxied.jump);
  // No session is called gw, so the hop is built from the proxy values themselves.
  EXPECT_EQ(proxied.jump->user + "@" + proxied.jump->host + ":" +
                std::to_string(proxied.jump->port),
            "j@gw:2022");
  EXPECT_TRUE(proxied.forward_only);

  // ProxyMethod 2 gives no jump host here; the value's name is reported instead.
  EXPECT_EQ(hosts[3].host.not_imported, std::vector<std::string>{"ProxyMethod"});
  EXPECT_EQ(hosts[4].host.error, "不是 SSH 会话(协议 telnet)");
  EXPECT_EQ(hosts[5].host.error, "没有主机名");
}

TEST(PuttyHosts, AValueOfAnotherTypeMakesTheRowAnError) {
  PuttyRegistrySession s = Session("web", {{"HostName", "h"}});
  s.unreadable = {"PortNumber"};
  const auto hosts = PuttyHosts({s});
  ASSERT_EQ(hosts.size(), 1u);
  // An unreadable port must not quietly turn into the default 22.
  EXPECT_EQ(hosts[0].host.error, "会话 web 的值 PortNumber 无法读取");
}

TEST(PuttyHosts, ASessionProxyingThroughItselfIsNoLoop) {
  // The proxy has the session's own name, so looking it up as a session again and again would not
  // end. One hop with the default port is expected.
  const auto hosts = PuttyHosts({Session("a", {{"HostName", "a"}, {"ProxyHost", "a"}},
                                         {{"ProxyMethod", 6}})});
  ASSERT_EQ(hosts.size(), 1u);
  ASSERT_TRUE(hosts[0].host.jump);
  EXPECT_EQ(hosts[0].host.jump->port, 22);
}

}  // namespace
}  // namespace vesk::importer
