/*
 * Reads ssh_config text and checks the hosts, notes and errors that come out. The two tables write
 * files under a temporary home and read them through DiskSource; the first flattens each host with
 * Describe and compares the lines in order, the second expects the read to fail with an exact
 * message. The remaining tests cover errors in included files and the limits on size and matching
 * work. A malformed line refuses the whole read, whereas a bad jump chain spoils just the row that
 * uses it.
 */
#include "importer/ssh_config.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "importer/ssh_config_disk.hpp"
#include "support/temp_home.hpp"

namespace vesk::importer {
namespace {

using ::testing::ElementsAreArray;

// One host as a line of text, so that a table can say what a file resolves to.
std::string Describe(const ImportedHost& h) {
  // User, host and port are printed even when the user is empty, as in "db @db:22". The other
  // parts appear only when set and in a fixed order, so an exact comparison also proves that
  // nothing unexpected was set.
  std::string out = h.name + " " + h.user + "@" + h.host + ":" + std::to_string(h.port);
  if (!h.identity.empty()) out += " key=" + h.identity;
  if (h.identities_only) out += " only";
  if (h.jump) {
    out += " via=";
    // Starts at the hop next to the target and moves outwards:
    // "via=inner(...)<bastion(...)<edge(...)" means inner is reached through bastion, and bastion
    // through edge.
    for (const ImportedHost* j = h.jump.get(); j != nullptr; j = j->jump.get()) {
      out += j->name + "(" + j->user + "@" + j->host + ":" + std::to_string(j->port) + ")";
      if (j->jump) out += "<";
    }
  }
  for (const std::string& f : h.forwards) out += " [" + f + "]";
  if (h.agent_forward) out += " agent";
  if (h.forward_only) out += " tunnel";
  for (const std::string& n : h.not_imported) out += " -" + n;
  if (!h.error.empty()) out += " error=" + h.error;
  return out;
}

// HOME in the expected lines stands for the temporary directory, whose path is known only at run
// time. It is not replaced in the file texts, which use ~ or %d instead.
struct Case {
  const char* what;
  std::map<std::string, std::string> files;  // under HOME/.ssh; "config" is read
  std::vector<std::string> hosts;            // Describe of each entry, in order
  std::vector<std::string> notes = {};
};

class SshConfigTable : public ::testing::TestWithParam<Case> {};

// Single values keep the first one found: with "User a", "User b" and a later "Host *" holding
// "User c" and "Port 23", web gets user a and port 23. Forwards instead add up across matching
// blocks.
TEST_P(SshConfigTable, ResolvesAsOpenSshDoes) {
  const Case& c = GetParam();
  test::TempDir home;
  for (const auto& [name, text] : c.files) test::WriteText(home.Path() + "/.ssh/" + name, text);
  // Passing the home and the user "me" keeps the results of ~, %d, %u and %r independent of the
  // account running the test.
  const auto read = ReadSshConfig(home.Path() + "/.ssh/config", DiskSource(home.Path(), "me"));
  ASSERT_TRUE(read) << read.error().Text();
  std::vector<std::string> got;
  for (const auto& e : read->entries) got.push_back(Describe(e.host));
  for (std::string& want : const_cast<std::vector<std::string>&>(c.hosts)) {
    for (size_t at; (at = want.find("HOME")) != std::string::npos;)
      want.replace(at, 4, home.Path());
  }
  EXPECT_THAT(got, ElementsAreArray(c.hosts)) << c.what;
  std::vector<std::string> notes = read->notes;
  // Notes go the opposite way to the hosts: the real path is turned back into HOME before
  // comparing.
  for (std::string& n : notes) {
    for (size_t at; (at = n.find(home.Path())) != std::string::npos;)
      n.replace(at, home.Path().size(), "HOME");
  }
  EXPECT_THAT(notes, ElementsAreArray(c.notes)) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Files, SshConfigTable,
    ::testing::Values(
        Case{"plain hosts in file order, defaults",
             {{"config", "Host web\n  HostName 10.0.0.5\n  User ops\n  Port 2200\nHost db\n"}},
             {"web ops@10.0.0.5:2200", "db @db:22"}},
        Case{"first value wins, also across blocks",
             {{"config", "Host web\n User a\n User b\nHost *\n User c\n Port 23\n"}},
             {"web a@web:23"}},
        Case{"wildcards and negation apply but are no entries",
             {{"config",
               "Host web* !web-test\n User ops\nHost web-prod web-test\n"
               "Host *\n IdentitiesOnly yes\n"}},
             {"web-prod ops@web-prod:22 only", "web-test @web-test:22 only"}},
        Case{"a Host line with several names gives each",
             {{"config", "Host a b\n HostName %h.example.com\n"}},
             {"a @a.example.com:22", "b @b.example.com:22"}},
        Case{"tokens in IdentityFile",
             {{"config",
               "Host web\n HostName w.example\n User ops\n"
               " IdentityFile ~/.ssh/%h-%r-%u\n IdentityFile ~/other\n"}},
             {"web ops@w.example:22 key=HOME/.ssh/w.example-ops-me"}},
        Case{"%d and %% and no user gives the local one to %r",
             {{"config", "Host web\n IdentityFile %d/k%%%r\n"}},
             {"web @web:22 key=HOME/k%me"}},
        Case{"equals signs, quotes, escapes, comments, CRLF, case of keywords",
             {{"config",
               "# comment\r\nHOST=web\r\n  hostname = \"my host\"\r\n"
               "  User='o p' # trailing\r\n\tPort=2222\r\n"
               "  IdentityFile \"/k\\\"ey\"\r\n"}},
             {"web o p@my host:2222 key=/k\"ey"}},
        Case{"Include with a glob, relative to ~/.ssh, in sorted order, inside a Host block",
             {{"config", "Include conf.d/*.conf\nHost later\n"},
              {"conf.d/b.conf", "Host b\n User bee\n"},
              {"conf.d/a.conf", "Host a\n User ay\n"},
              {"conf.d/skip.txt", "Host never\n"}},
             {"a ay@a:22", "b bee@b:22", "later @later:22"}},
        Case{"an Include under a Host block applies only to that host",
             {{"config", "Host one\n Include extra\nHost two\n"}, {"extra", "User inner\n"}},
             {"one inner@one:22", "two @two:22"}},
        Case{"a missing Include is no error",
             {{"config", "Include nothere*\nInclude ~/.ssh/gone\nHost web\n"}},
             {"web @web:22"},
             {"Include 没有找到文件: nothere*", "Include 没有找到文件: ~/.ssh/gone"}},
        Case{"Match blocks are skipped with a note, up to the next Host",
             {{"config",
               "Host web\n User a\nMatch exec true\n User evil\n Include x\n"
               "Host web\n Port 2\n"}},
             {"web a@web:2"},
             {"已跳过 Match 块(HOME/.ssh/config 第 3 行)"}},
        Case{"ProxyJump chains: each hop resolved, later hops through earlier ones",
             {{"config",
               "Host db\n ProxyJump bastion,ops@inner:2201\nHost bastion\n"
               " HostName 1.2.3.4\n User jump\n ProxyJump edge\nHost inner\n"
               " HostName 10.1.1.1\n User nobody\n ProxyJump ignored\n"}},
             {"db @db:22 via=ops@inner:2201(ops@10.1.1.1:2201)<bastion(jump@1.2.3.4:22)<"
              "edge(@edge:22)",
              "bastion jump@1.2.3.4:22 via=edge(@edge:22)",
              "inner nobody@10.1.1.1:22 via=ignored(@ignored:22)"}},
        Case{"ProxyJump none, URI form, IPv6",
             {{"config",
               "Host a\n ProxyJump none\n ProxyJump x\nHost b\n"
               " ProxyJump ssh://u@[::1]:2022\n"}},
             {"a @a:22", "b @b:22 via=ssh://u@[::1]:2022(u@::1:2022)"}},
        Case{"a ProxyJump loop and a bad hop are errors of the row only",
             {{"config", "Host a\n ProxyJump b\nHost b\n ProxyJump a\nHost c\n ProxyJump h:0\n"}},
             {"a @a:22 error=跳板机形成循环: a → b → a", "b @b:22 error=跳板机形成循环: b → a → b",
              "c @c:22 error=ProxyJump 中的跳板机无效: h:0"}},
        Case{"eight hops are a chain, nine an error with no chain kept, nested ones too",
             {{"config",
               "Host eight\n ProxyJump h1,h2,h3,h4,h5,h6,h7,h8\n"
               "Host nine\n ProxyJump h1,h2,h3,h4,h5,h6,h7,h8,h9\n"
               "Host deep\n ProxyJump d1,h2,h3,h4,h5,h6,h7,h8\nHost d1\n ProxyJump x\n"}},
             {"eight @eight:22 via=h8(@h8:22)<h7(@h7:22)<h6(@h6:22)<h5(@h5:22)<h4(@h4:22)<"
              "h3(@h3:22)<h2(@h2:22)<h1(@h1:22)",
              "nine @nine:22 error=跳板链超过 8 跳", "deep @deep:22 error=跳板链超过 8 跳",
              "d1 @d1:22 via=x(@x:22)"}},
        Case{"forwards add up; agent, session type; the rest listed once",
             {{"config",
               "Host web\n LocalForward 8080 localhost:80\n"
               " RemoteForward 9000 [::1]:3000\n DynamicForward 1080\n"
               " ForwardAgent yes\n SessionType none\n ServerAliveInterval 5\n"
               " serveraliveinterval 9\nHost *\n LocalForward 127.0.0.1:1 h:2\n"
               " Compression yes\n ProxyCommand nc %h %p\n"}},
             {"web @web:22 [L 8080:localhost:80] [R 9000:[::1]:3000] [D 1080] "
              "[L 127.0.0.1:1:h:2] agent tunnel -ServerAliveInterval -Compression "
              "-ProxyCommand"}},
        Case{"a UTF-8 byte-order mark and an empty file",
             {{"config", "\xEF\xBB\xBFHost web\n"}, {"empty", ""}},
             {"web @web:22"}},
        Case{"an empty quoted name is no host", {{"config", "Host \"\" web\n"}}, {"web @web:22"}},
        Case{"no config file at all", {}, {}}));

struct Refusal {
  const char* what;
  // Holds a std::string because one case contains a NUL byte; its explicit length of 17 keeps the
  // bytes after the NUL, where a plain literal would be cut short.
  std::string text;
  std::string error;  // after "HOME/.ssh/config 第 "
};

class SshConfigRefusals : public ::testing::TestWithParam<Refusal> {};

TEST_P(SshConfigRefusals, OneLineWithTheLineNumber) {
  const Refusal& r = GetParam();
  test::TempDir home;
  test::WriteText(home.Path() + "/.ssh/config", r.text);
  const auto read = ReadSshConfig(home.Path() + "/.ssh/config", DiskSource(home.Path(), "me"));
  ASSERT_FALSE(read) << r.what;
  EXPECT_EQ(read.error().Text(), home.Path() + "/.ssh/config 第 " + r.error) << r.what;
  // Messages quote input, yet must stay on one line.
  EXPECT_EQ(read.error().Text().find('\n'), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, SshConfigRefusals,
    ::testing::Values(
        Refusal{"unclosed quote", "Host a\n User \"ops\n", "2 行: 引号不成对"},
        Refusal{"NUL byte", std::string("Host a\n User o\0ps\n", 17), "2 行: 含有 NUL 字节"},
        Refusal{"not UTF-8", "Host a\n\n User \xff\n", "3 行: 不是有效的 UTF-8 文本"},
        Refusal{"escape sequence", "Host a\n User \x1b[2J\n", "2 行: 含有控制字符"},
        Refusal{"bad port", "Host a\n Port 70000\n", "2 行: 端口无效: 70000"},
        Refusal{"port in an unused block still counts", "Host x*\n Port ssh\n",
                "2 行: 端口无效: ssh"},
        Refusal{"missing argument", "Host a\n HostName\n", "2 行: HostName 缺少参数"},
        Refusal{"empty Host", "Host\n", "1 行: Host 缺少参数"},
        Refusal{"bad yes/no", "IdentitiesOnly maybe\n",
                "1 行: IdentitiesOnly 只能是 yes 或 no: maybe"},
        Refusal{"LocalForward needs two parts", "LocalForward 80\n", "1 行: LocalForward 缺少参数"},
        Refusal{"Include loop", "Include config\n", "1 行: Include 嵌套超过 16 层"}));

TEST(SshConfigErrors, ALineInAnIncludedFileNamesThatFile) {
  test::TempDir home;
  test::WriteText(home.Path() + "/.ssh/config", "Host a\nInclude inc\n");
  test::WriteText(home.Path() + "/.ssh/inc", "\n\nPort x\n");
  const auto read = ReadSshConfig(home.Path() + "/.ssh/config", DiskSource(home.Path(), "me"));
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error().Text(), home.Path() + "/.ssh/inc 第 3 行: 端口无效: x");
}

TEST(SshConfigErrors, ALargeFileIsReadAndATooLargeOneRefused) {
  // Ten megabytes of hosts under a few wildcard blocks, as a generated inventory might be.
  std::string text = "Host *.prod\n User deploy\nHost *\n IdentitiesOnly yes\n";
  // Numbers the next host and ends as the total, so the last host is hosts - 1.
  int hosts = 0;
  // Stops at the first size of at least 10485760 bytes, which must still be within
  // kSshConfigFileLimit.
  while (text.size() < (size_t{10} << 20)) {
    const std::string n = std::to_string(hosts++);
    text += "Host h" + n + ".prod\n  HostName 10.0." + n + "\n  Port 22" + "\n  # filler " +
            std::string(40, 'x') + "\n";
  }
  // The text has no Include, so a home that does not exist is enough. The second argument is the
  // name that errors begin with.
  const auto read = ParseSshConfig(text, "big", DiskSource("/nonexistent", "me"));
  ASSERT_TRUE(read) << read.error().Text();
  ASSERT_EQ(read->entries.size(), static_cast<size_t>(hosts));
  // The last host still takes its user from "*.prod" and its "only" from "Host *", both at the
  // very top of the text.
  EXPECT_EQ(Describe(read->entries.back().host), "h" + std::to_string(hosts - 1) +
                                                     ".prod deploy@10.0." +
                                                     std::to_string(hosts - 1) + ":22 only");

  // One byte over the limit, and nothing but a comment, so size is the sole ground for refusal.
  const auto huge = ParseSshConfig(std::string(kSshConfigFileLimit + 1, '#'), "huge",
                                   DiskSource("/nonexistent", "me"));
  ASSERT_FALSE(huge);
  EXPECT_THAT(huge.error().Text(), ::testing::StartsWith("huge 过大"));
}

TEST(SshConfigErrors, ManyHostsUnderManyWildcardsAreRefusedNotHung) {
  std::string text;
  for (int i = 0; i < 20000; ++i) {
    // No host name contains an x, so none of these patterns matches. The budget therefore has to
    // count attempted matches, 400 million here, and not successful ones. The text itself stays
    // under one megabyte, far below the size accepted above.
    text += "Host *x" + std::to_string(i) + "\n User u\nHost h" + std::to_string(i) + "\n";
  }
  const auto read = ParseSshConfig(text, "many", DiskSource("/nonexistent", "me"));
  // 20000 hosts times 20000 wildcard blocks is past the budget.
  ASSERT_FALSE(read);
  // No single line is at fault, so the message carries the name without a line number.
  EXPECT_EQ(read.error().Text(), "many 中的主机与通配规则过多,无法导入");
}

}  // namespace
}  // namespace vesk::importer
