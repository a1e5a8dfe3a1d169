/*
 * Checks what questions look like on the console and which answers come back. Line and Confirm
 * share one buffered reader, fed by Type, while Secret reads the console directly, fed by
 * TypeOnConsole. Tests of the first two can queue input before asking. Secret tests ask on a
 * second thread and type only once echo is off, and one further test swaps the console for plain
 * pipes.
 */
#include "sshclient/prompter.hpp"

#include <gtest/gtest.h>

#include <future>

#include "test_console.hpp"

namespace vesk::sshclient {
namespace {

using test::TestConsole;

TEST(Confirm, AnswersYesOnlyForYOrYes) {
  struct Case {
    std::string typed;
    bool yes;
  };
  // Case and surrounding blanks are ignored, but the rest must be exactly "y" or "yes": "yes
  // please" and "ye s" count as no, and so does an empty answer.
  const Case cases[] = {
      {"Y\n", true},           {"yes\n", true}, {"YES\n", true},   {"  Yes \t\r\n", true},
      {"y\n", true},           {"n\n", false},  {"no\n", false},   {"\n", false},
      {"yes please\n", false}, {"是\n", false}, {"ye s\n", false},
  };
  for (const auto& c : cases) {
    // A new console for each case, so that input left over from one cannot answer the next.
    TestConsole console;
    console.Type(c.typed);
    EXPECT_EQ(console.prompter().Confirm("继续?"), c.yes) << c.typed;
    EXPECT_EQ(console.Shown(), "继续? [y/N]: ");
  }
}

// "yes" without Enter is not an answer: consent counts only once the line is complete.
TEST(Confirm, EndOfInputIsNoEvenAfterTypedText) {
  TestConsole console;
  console.Type("yes");
  console.EndInput();
  EXPECT_FALSE(console.prompter().Confirm("q"));
  TestConsole empty;
  empty.EndInput();
  EXPECT_FALSE(empty.prompter().Confirm("q"));
}

TEST(Confirm, MultiLineQuestionEndsWithSuffix) {
  TestConsole console;
  console.Type("y\n");
  EXPECT_TRUE(console.prompter().Confirm("第一行\n第二行?"));
  EXPECT_EQ(console.Shown(), "第一行\n第二行? [y/N]: ");
}

// "abc\r\n" loses both line-break characters, while the blanks around "x y" stay. All three lines
// are queued at once, so each question must take only its own.
TEST(Line, StripsOnlyTheLineBreakAndKeepsTypedAhead) {
  TestConsole console;
  console.Type("abc\r\n  x y  \nthird\n");
  EXPECT_EQ(console.prompter().Line("名称: ").value(), "abc");
  EXPECT_EQ(console.prompter().Line("p2").value(), "  x y  ");
  // What a Line read ahead into the buffer is still there for a Confirm.
  EXPECT_FALSE(console.prompter().Confirm("third?"));
  EXPECT_EQ(console.Shown(), "名称: p2third? [y/N]: ");
}

// Text cut off before the line feed is reported as end of input and not returned as a shorter
// answer.
TEST(Line, EndOfInputBeforeLineFeedIsAnError) {
  TestConsole console;
  console.Type("partial");
  console.EndInput();
  auto line = console.prompter().Line("p: ");
  ASSERT_FALSE(line);
  EXPECT_TRUE(line.error().is(ErrorKind::EndOfInput));
}

TEST(Line, LongLinesCrossTheBuffer) {
  TestConsole console;
  // Longer than two full buffers, so the line has to be put together from at least three fills.
  // The second question then checks that the text after the line break was kept.
  const std::string longText(LineReader::kBufferSize * 2 + 17, 'x');
  console.Type(longText + "\nnext\n");
  EXPECT_EQ(console.prompter().Line("").value(), longText);
  EXPECT_EQ(console.prompter().Line("").value(), "next");
}

// The first Ctrl+D ends the empty answer and takes its Enter along. The one inside "ab" is
// dropped. The next opens the Confirm, which ends as no without waiting for Enter, and the rest,
// "y", Ctrl+D, "es", then reads as "yes".
TEST(Prompter, CtrlDEndsAnEmptyAnswerAndIsDroppedElsewhere) {
  TestConsole console;
  // A console that passes Ctrl+D on as a character, with or without the Enter after it.
  console.Type(
      "\x04\r\na\x04"
      "b\n\x04y\x04"
      "es\n");
  auto ended = console.prompter().Line("p: ");
  ASSERT_FALSE(ended);
  EXPECT_TRUE(ended.error().is(ErrorKind::EndOfInput));
  EXPECT_EQ(console.prompter().Line("p: ").value(), "ab");
  EXPECT_FALSE(console.prompter().Confirm("q"));
  // The cursor leaves an interrupted question's line; the next question starts afresh.
  EXPECT_EQ(console.Shown(), "p: \np: q [y/N]: \n");
  EXPECT_TRUE(console.prompter().Confirm("q"));
}

// With no Enter from the user, the prompter itself adds the line break, so later output does not
// continue on the question's line.
TEST(Prompter, EndOfInputEndsTheQuestionsLine) {
  TestConsole console;
  console.EndInput();
  EXPECT_FALSE(console.prompter().Confirm("q"));
  EXPECT_FALSE(console.prompter().Line("p: "));
  EXPECT_EQ(console.Shown(), "q [y/N]: \np: \n");
}

// Escape and carriage return are written out as visible text, so a question cannot clear the
// screen or overwrite itself. Line feed and tab pass through, since questions may have several
// lines.
TEST(Prompter, ControlCharactersInQuestionsAreShownNotObeyed) {
  TestConsole console;
  console.Type("x\n");
  EXPECT_EQ(console.prompter().Line("\x1b[2J\x1b[31m主密码\r\n第二行\t: ").value(), "x");
  EXPECT_EQ(console.Shown(), "\\x1b[2J\\x1b[31m主密码\\r\n第二行\t: ");
}

TEST(Secret, CtrlDOnAnEmptyAnswerIsEndOfInputAndOtherwiseIgnored) {
  TestConsole console;
  // Secret blocks until the answer is complete, so it runs on its own thread while the test types.
  auto ended = std::async(std::launch::async, [&] { return console.prompter().Secret("口令: "); });
  // Typing must wait for this: in line mode the terminal driver would handle Ctrl+D itself, and it
  // would not arrive as a character.
  ASSERT_TRUE(console.WaitEchoOff());
  console.TypeOnConsole("\x04");
  auto got = ended.get();
  ASSERT_FALSE(got);
  EXPECT_TRUE(got.error().is(ErrorKind::EndOfInput));
  EXPECT_EQ(console.Shown(), "口令: \n");
  auto typed = std::async(std::launch::async, [&] { return console.prompter().Secret(""); });
  ASSERT_TRUE(console.WaitEchoOff());
  console.TypeOnConsole(
      "ab\x04"
      "c\r");
  EXPECT_EQ(typed.get().value(), "abc");
}

// "abc" less one character plus "d" gives "abd". The two-byte and the three-byte characters each
// vanish with one key, and the last character is then typed again and stays. Removing single bytes
// instead would leave broken UTF-8 in the secret.
TEST(Secret, ReadsWithoutEchoAndBackspaceRemovesWholeCharacters) {
  TestConsole console;
  auto secret = std::async(std::launch::async, [&] { return console.prompter().Secret("口令: "); });
  ASSERT_TRUE(console.WaitEchoOff());
  // "abc", Backspace, "d": then a two-byte and a three-byte character, each erased by one key.
  console.TypeOnConsole(
      "abc\x7f"
      "d\xc3\xa9\x08\xe5\xaf\x86\x7f\xe5\xaf\x86\r");
  auto got = secret.get();
  ASSERT_TRUE(got) << got.error().text();
  EXPECT_EQ(*got, "abd密");
  EXPECT_EQ(console.Shown(), "口令: \n");
  // Looks at what the terminal itself displayed, where echoed keys would appear, and not only at
  // the prompter's own output.
  const std::string displayed = console.Displayed();
  EXPECT_EQ(displayed.find("ab"), std::string::npos) << displayed;
  // The console's mode is back: echo and line editing on.
  termios t{};
  ASSERT_EQ(tcgetattr(console.consoleFd(), &t), 0);
  EXPECT_NE(t.c_lflag & ECHO, 0u);
  EXPECT_NE(t.c_lflag & ICANON, 0u);
}

TEST(Secret, KeepsSignalsWhileReading) {
  TestConsole console;
  auto secret = std::async(std::launch::async, [&] { return console.prompter().Secret(""); });
  ASSERT_TRUE(console.WaitEchoOff());
  termios t{};
  // The mode is read while the question is still open. ISIG must stay on so that Ctrl+C still
  // interrupts, and ICANON must be off so that keys arrive one by one.
  ASSERT_EQ(tcgetattr(console.consoleFd(), &t), 0);
  EXPECT_NE(t.c_lflag & ISIG, 0u);
  EXPECT_EQ(t.c_lflag & ICANON, 0u);
  console.TypeOnConsole("x\n");
  EXPECT_EQ(secret.get().value(), "x");
}

// Reading "first" also takes "buffered" into the line buffer. Secret must not use that text as the
// answer, and must leave it for the next Line.
TEST(Secret, DoesNotSeeTextBufferedForLine) {
  TestConsole console;
  console.Type("first\nbuffered\n");
  EXPECT_EQ(console.prompter().Line("").value(), "first");
  auto secret = std::async(std::launch::async, [&] { return console.prompter().Secret(""); });
  ASSERT_TRUE(console.WaitEchoOff());
  console.TypeOnConsole("typed\r");
  EXPECT_EQ(secret.get().value(), "typed");
  EXPECT_EQ(console.prompter().Line("").value(), "buffered");
}

// Echo cannot be switched off on a pipe, so Secret returns an error instead of reading an answer.
TEST(Secret, FailsWhenInputIsNotATerminalButStillEndsTheLine) {
  int in[2], err[2];
  ASSERT_EQ(pipe(in), 0);
  ASSERT_EQ(pipe(err), 0);
  LineReader reader(in[0]);
  TerminalPrompter prompter(reader, err[1], in[0]);
  auto secret = prompter.Secret("密码: ");
  EXPECT_FALSE(secret);
  char buf[64];
  // Does not block: Secret has returned by now, so the prompt and its line break are already in
  // the pipe and one read gets both.
  ssize_t n = read(err[0], buf, sizeof buf);
  EXPECT_EQ(std::string(buf, static_cast<size_t>(std::max<ssize_t>(n, 0))), "密码: \n");
  for (int fd : {in[0], in[1], err[0], err[1]}) close(fd);
}

}  // namespace
}  // namespace vesk::sshclient
