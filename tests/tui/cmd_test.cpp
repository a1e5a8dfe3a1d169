/*
 * Checks that a Cmd keeps its kind and its payload. Most cases build a command and inspect it
 * through its accessors or Run; no program is started and no event loop is needed.
 */
#include "tui/cmd.hpp"

#include <gtest/gtest.h>

namespace vesk::tui {
namespace {

struct PingMsg {
  std::string text;
};

TEST(CmdTest, SendCarriesRuntimeAndAppMessages) {
  const auto app = Cmd::Send(PingMsg{"hi"}).Run();
  ASSERT_TRUE(app.has_value());
  ASSERT_NE(As<PingMsg>(*app), nullptr);
  EXPECT_EQ(As<PingMsg>(*app)->text, "hi");
  EXPECT_EQ(As<Key>(*app), nullptr);

  // Key is one of the runtime's own message types, so Send must not wrap it the way it wraps
  // PingMsg.
  const auto key = Cmd::Send(Key::Rune(U'q')).Run();
  ASSERT_NE(As<Key>(*key), nullptr);  // a Key stays a Key, not an app message
  EXPECT_EQ(As<Key>(*key)->Name(), "q");
  EXPECT_EQ(As<PingMsg>(*key), nullptr);

  // A message is a value for the loop's queue, not work for a thread.
  const Cmd send = Cmd::Send(PingMsg{"v"});
  ASSERT_NE(send.AsMsg(), nullptr);
  EXPECT_EQ(send.AsFunc(), nullptr);
}

TEST(CmdTest, KindsAreToldApart) {
  EXPECT_TRUE(Cmd().Empty());
  EXPECT_FALSE(Cmd().Run().has_value());
  EXPECT_TRUE(Cmd::Quit().IsQuit());
  const Cmd exec = Cmd::Exec({"/bin/true"}, [](const std::optional<Error>& err) {
    return MakeMsg(PingMsg{err ? err->Text() : "ok"});
  });
  ASSERT_NE(exec.AsExec(), nullptr);
  EXPECT_EQ(exec.AsExec()->argv, std::vector<std::string>{"/bin/true"});
  // The callback is called by hand with an error, to show that the error's text reaches the
  // message.
  EXPECT_EQ(As<PingMsg>(exec.AsExec()->callback(Error("退出码 3")))->text, "退出码 3");
  // Run yields no message for an Exec command, just as for an empty one.
  EXPECT_FALSE(exec.Run().has_value());
}

TEST(CmdTest, BatchDropsEmptyCommands) {
  EXPECT_TRUE(Cmd::Batch({}).Empty());
  EXPECT_TRUE(Cmd::Batch({Cmd(), Cmd()}).Empty());
  EXPECT_TRUE(Cmd::Batch({Cmd(), Cmd::Quit()}).IsQuit());  // one left: itself, no batch
  const Cmd both = Cmd::Batch({Cmd::Send(PingMsg{"a"}), Cmd(), Cmd::Quit()});
  ASSERT_NE(both.AsBatch(), nullptr);
  // Three commands go in and the empty one is dropped, so Quit moves from index 2 to 1.
  ASSERT_EQ(both.AsBatch()->size(), 2u);
  EXPECT_TRUE(both.AsBatch()->at(1).IsQuit());
}

}  // namespace
}  // namespace vesk::tui
