/*
 * Checks the order in which queued messages come out, posted ones ahead of pushed ones and oldest
 * first within each kind, and which of them outlive a drop of the input.
 */
#include "tui/msg_queue.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "describe.hpp"

namespace vesk::tui {
namespace {

using ::testing::ElementsAre;

std::vector<std::string> PopAll(MsgQueue& q) {
  std::vector<Msg> out;
  while (auto m = q.Pop()) out.push_back(std::move(*m));
  return test::DescribeAll(out);
}

TEST(MsgQueueTest, CommandsMessagesComeBeforeFurtherInputInOrder) {
  MsgQueue q;
  q.Push(Key::Rune(U'a'));
  q.Push(Key::Rune(U'b'));
  ASSERT_TRUE(q.Pop());  // "a" handled; its command yields two messages
  q.Post(WindowSize{1, 1});
  q.Post(WindowSize{2, 2});
  q.Push(Key::Rune(U'c'));
  EXPECT_THAT(PopAll(q), ElementsAre("size:1x1", "size:2x2", "key:b", "key:c"));
  EXPECT_FALSE(q.Pop());
}

TEST(MsgQueueTest, DropInputKeepsEverythingButKeysAndMouse) {
  MsgQueue q;
  q.Push(Key::Rune(U'\r'));
  q.Push(WindowSize{80, 24});
  q.Push(Mouse{});
  q.Push(AppMsg(1));
  // The drop goes by both type and way in: the pushed size and app messages stay, and so does this
  // key, which leaves first though it was queued last.
  q.Post(Key::Rune(U'x'));  // a command's own key is no typed input
  q.DropInput();
  EXPECT_THAT(PopAll(q), ElementsAre("key:x", "size:80x24", "app"));
}

}  // namespace
}  // namespace vesk::tui
