/*
 * Tests what TerminalPrompter shows and returns, through a TestConsole that feeds Confirm and Line
 * from one pipe, collects the prompts from another and types secrets on a console. Answers for
 * Confirm and Line are typed before the question is asked, since the pipe holds them until they
 * are read. A Secret on the console is read on a second thread instead: the test waits for echo to
 * go off and only then types.
 */
#include "console/prompter.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <future>

#include "console/test_console.hpp"

namespace vesk::console {
namespace {

using test::TestConsole;

TEST(Confirm, AnswersYesOnlyForYOrYes) {
  struct Case {
    std::string typed;
    bool yes;
  };
  // Case and surrounding blanks do not count, so "  Yes \t\r\n" is a yes, while a blank inside
  // ("ye s"), extra words or a bare Enter mean no.
  const Case cases[] = {
      {"Y\n", true},           {"yes\n", true}, {"YES\n", true},   {"  Yes \t\r\n", true},
      {"y\n", true},           {"n\n", false},  {"no\n", false},   {"\n", false},
      {"yes please\n", false}, {"是\n", false}, {"ye s\n", false},
  };
  for (const auto& c : cases) {
    TestConsole console;
    console.Type(c.typed);
    EXPECT_EQ(console.Prompter().Confirm("继续?"), c.yes) << c.typed;
    EXPECT_EQ(console.Shown(), "继续? [y/N]: ");
  }
}

TEST(Confirm, EndOfInputIsNoEvenAfterTypedText) {
  TestConsole console;
  // No line feed follows, so this "yes" is an unfinished answer when the input ends and must not
  // confirm.
  console.Type("yes");
  console.EndInput();
  EXPECT_FALSE(console.Prompter().Confirm("q"));
  TestConsole empty;
  empty.EndInput();
  EXPECT_FALSE(empty.Prompter().Confirm("q"));
}

TEST(Confirm, MultiLineQuestionEndsWithSuffix) {
  TestConsole console;
  console.Type("y\n");
  EXPECT_TRUE(console.Prompter().Confirm("第一行\n第二行?"));
  EXPECT_EQ(console.Shown(), "第一行\n第二行? [y/N]: ");
}

TEST(Line, StripsOnlyTheLineBreakAndKeepsTypedAhead) {
  TestConsole console;
  console.Type("abc\r\n  x y  \nthird\n");
  EXPECT_EQ(console.Prompter().Line("名称: ").value(), "abc");
  EXPECT_EQ(console.Prompter().Line("p2").value(), "  x y  ");
  // What a Line read ahead into the buffer is still there for a Confirm.
  EXPECT_FALSE(console.Prompter().Confirm("third?"));
  EXPECT_EQ(console.Shown(), "名称: p2third? [y/N]: ");
}

TEST(Line, EndOfInputBeforeLineFeedIsAnError) {
  TestConsole console;
  console.Type("partial");
  console.EndInput();
  auto line = console.Prompter().Line("p: ");
  ASSERT_FALSE(line);
  // Unanswered, which is no end of a session's own input.
  EXPECT_TRUE(line.error().Is(ErrorKind::kNoAnswer));
  EXPECT_FALSE(line.error().Is(ErrorKind::kEndOfInput));
}

TEST(Line, LongLinesCrossTheBuffer) {
  TestConsole console;
  // Longer than two buffers, so the line has to be put together from several reads. Type writes it
  // all before anyone reads, so it must also fit in the pipe or the test would block.
  const std::string long_text(LineReader::kBufferSize * 2 + 17, 'x');
  console.Type(long_text + "\nnext\n");
  EXPECT_EQ(console.Prompter().Line("").value(), long_text);
  EXPECT_EQ(console.Prompter().Line("").value(), "next");
}

TEST(Prompter, CtrlDEndsAnEmptyAnswerAndIsDroppedElsewhere) {
  TestConsole console;
  // A console that passes Ctrl+D on as a character, with or without the Enter after it.
  console.Type(
      "\x04\r\na\x04"
      "b\n\x04y\x04"
      "es\n");
  // The typed text is used up in pieces: the first Ctrl+D takes its Enter with it, "a", Ctrl+D,
  // "b" gives "ab", and the third Ctrl+D refuses the Confirm, which leaves "y", Ctrl+D, "es" for
  // the last question to read as yes.
  auto ended = console.Prompter().Line("p: ");
  ASSERT_FALSE(ended);
  EXPECT_TRUE(ended.error().Is(ErrorKind::kNoAnswer));
  EXPECT_EQ(console.Prompter().Line("p: ").value(), "ab");
  EXPECT_FALSE(console.Prompter().Confirm("q"));
  // The cursor leaves an interrupted question's line; the next question starts afresh.
  EXPECT_EQ(console.Shown(), "p: \np: q [y/N]: \n");
  EXPECT_TRUE(console.Prompter().Confirm("q"));
}

TEST(Prompter, EndOfInputEndsTheQuestionsLine) {
  TestConsole console;
  console.EndInput();
  EXPECT_FALSE(console.Prompter().Confirm("q"));
  EXPECT_FALSE(console.Prompter().Line("p: "));
  EXPECT_EQ(console.Shown(), "q [y/N]: \np: \n");
}

TEST(Prompter, ControlCharactersInQuestionsAreShownNotObeyed) {
  TestConsole console;
  console.Type("x\n");
  EXPECT_EQ(console.Prompter().Line("\x1b[2J\x1b[31m主密码\r\n第二行\t: ").value(), "x");
  EXPECT_EQ(console.Shown(), "\\x1b[2J\\x1b[31m主密码\\r\n第二行\t: ");
}

// Secrets are typed on a real console, which a Windows test program has only inside a terminal.
class Secret : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const auto missing = console_.Console().Missing()) {
      // Setting the variable turns a missing console from a skip into a failure, so a run meant to
      // have one cannot pass without testing secrets.
      if (std::getenv("VESK_WINDOWS_CONSOLE") != nullptr) FAIL() << *missing;
      GTEST_SKIP() << *missing;
    }
  }
  TestConsole console_;
};

TEST_F(Secret, CtrlDOnAnEmptyAnswerIsNoAnswerAndOtherwiseIgnored) {
  auto ended = std::async(std::launch::async, [&] { return console_.Prompter().Secret("口令: "); });
  // Keys may be typed only once Secret has changed the mode; earlier ones would meet a console
  // that still echoes and edits lines.
  ASSERT_TRUE(console_.WaitEchoOff());
  console_.TypeOnConsole("\x04");
  auto got = ended.get();
  ASSERT_FALSE(got);
  EXPECT_TRUE(got.error().Is(ErrorKind::kNoAnswer));
  EXPECT_FALSE(got.error().Is(ErrorKind::kEndOfInput));
  EXPECT_EQ(console_.Shown(), "口令: \n");
  auto typed = std::async(std::launch::async, [&] { return console_.Prompter().Secret(""); });
  ASSERT_TRUE(console_.WaitEchoOff());
  console_.TypeOnConsole(
      "ab\x04"
      "c\r");
  EXPECT_EQ(typed.get().value(), "abc");
}

TEST_F(Secret, ReadsWithoutEchoAndBackspaceRemovesWholeCharacters) {
  auto secret =
      std::async(std::launch::async, [&] { return console_.Prompter().Secret("口令: "); });
  ASSERT_TRUE(console_.WaitEchoOff());
  // "abc", Backspace, "d": then a two-byte and a three-byte character, each erased by one key.
  console_.TypeOnConsole(
      "abc\x7f"
      "d\xc3\xa9\x08\xe5\xaf\x86\x7f\xe5\xaf\x86\r");
  auto got = secret.get();
  ASSERT_TRUE(got) << got.error().Text();
  // "abc" loses its "c", "d" makes "abd", the two bytes of "é" go with one Backspace, the three of
  // "密" with the next, and the second "密" stays.
  EXPECT_EQ(*got, "abd密");
  EXPECT_EQ(console_.Shown(), "口令: \n");
  const std::string displayed = console_.Displayed();
  EXPECT_EQ(displayed.find("ab"), std::string::npos) << displayed;
  // The console's mode is back: echo and line editing on.
  EXPECT_TRUE(console_.Console().Echoes());
  EXPECT_TRUE(console_.Console().EditsLines());
}

TEST_F(Secret, KeepsSignalsWhileReading) {
  auto secret = std::async(std::launch::async, [&] { return console_.Prompter().Secret(""); });
  ASSERT_TRUE(console_.WaitEchoOff());
  EXPECT_TRUE(console_.Console().Interrupts());
  EXPECT_FALSE(console_.Console().EditsLines());
  console_.TypeOnConsole("x\n");
  EXPECT_EQ(secret.get().value(), "x");
}

TEST_F(Secret, DoesNotSeeTextBufferedForLine) {
  console_.Type("first\nbuffered\n");
  EXPECT_EQ(console_.Prompter().Line("").value(), "first");
  // Line may have read "buffered" ahead already; Secret reads the console instead and leaves that
  // text for the next Line.
  auto secret = std::async(std::launch::async, [&] { return console_.Prompter().Secret(""); });
  ASSERT_TRUE(console_.WaitEchoOff());
  console_.TypeOnConsole("typed\r");
  EXPECT_EQ(secret.get().value(), "typed");
  EXPECT_EQ(console_.Prompter().Line("").value(), "buffered");
}

TEST(SecretWithoutConsole, FailsWhenInputIsNotATerminalButStillEndsTheLine) {
  test::Pipe in, err;
  LineReader reader(in.ReadEnd());
  // The empty pipe serves as the console too. Its write end stays open, so a Secret that tried to
  // read from it would wait forever instead of failing.
  TerminalPrompter prompter(reader, err.WriteEnd(), in.ReadEnd());
  auto secret = prompter.Secret("密码: ");
  EXPECT_FALSE(secret);
  EXPECT_EQ(err.Drain(), "密码: \n");
}

}  // namespace
}  // namespace vesk::console
