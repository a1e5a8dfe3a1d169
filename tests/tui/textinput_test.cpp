/*
 * Feeds raw terminal bytes through InputDecoder into a TextInput, then compares its value, cursor
 * position and rendered view with expected results. The key tests thus cover decoding and editing
 * together. The view tests set the state directly and compare exact strings, escape sequences
 * included, so a change of style or prompt shows up there. Keys count only while the field is
 * focused, so most tests call Focus first.
 */
#include "tui/textinput.hpp"

#include <gtest/gtest.h>

#include "tui/input.hpp"
#include "tui/style.hpp"

namespace vesk::tui {
namespace {

// Types the bytes as a terminal would send them.
void Type(TextInput& in, std::string_view bytes) {
  // Feed alone cannot settle a trailing lone escape byte, which may begin a longer sequence; Flush
  // ends the wait and yields the remaining keys. No key typed here may produce a command.
  InputDecoder d;
  auto keys = d.Feed(bytes);
  for (auto& k : d.Flush()) keys.push_back(std::move(k));
  for (const auto& k : keys) EXPECT_TRUE(in.Update(k).Empty());
}

class TextInputTest : public ::testing::Test {
 protected:
  // The expected placeholder styling, 38;5;240, is a 256-colour sequence, so the profile is fixed
  // instead of depending on the environment.
  void SetUp() override { SetColorProfile(ColorProfile::kAnsi256); }
};

TEST_F(TextInputTest, EditingKeys) {
  const struct {
    std::string value;
    // Positions count characters, not bytes: "héllo 中" is 10 bytes long but leaves the cursor at
    // 7.
    size_t pos;
    // A letter after \x1b sits in its own literal where it is a hex digit, because the escape
    // would otherwise swallow it.
    std::string bytes;
    std::string want;
    size_t want_pos;
  } cases[] = {
      {"", 0, "héllo 中", "héllo 中", 7},
      {"hello", 5, "\x1b[D\x1b[D\x7f", "helo", 2},
      {"hello", 5, "\x08", "hell", 4},
      {"hello", 0, "\x7f", "hello", 0},
      {"hello", 5, "\x01X", "Xhello", 1},
      {"hello", 5, "\x1b[HX", "Xhello", 1},
      {"hello", 0, "\x05!", "hello!", 6},
      {"hello", 0, "\x1b[F!", "hello!", 6},
      {"abc", 1, "\x02", "abc", 0},
      {"abc", 1, "\x06\x06\x06\x1b[C", "abc", 3},
      {"abc", 1, "\x1b[3~", "ac", 1},
      {"abc", 1, "\x04", "ac", 1},
      {"abc", 3, "\x1b[3~", "abc", 3},
      {"hello big world", 15, "\x17", "hello big ", 10},
      {"hello big world", 15, "\x1b\x7f\x1b\x7f", "hello ", 6},
      {"hello  ", 7, "\x17", "", 0},
      {"hello big world", 15,
       "\x1b"
       "b",
       "hello big world", 10},
      {"hello big world", 15, "\x1b[1;5D\x1b[1;5D", "hello big world", 6},
      {"hello big world", 15, "\x1b[1;3D", "hello big world", 10},
      {"hello big world", 0,
       "\x1b"
       "f",
       "hello big world", 5},
      {"hello big world", 5, "\x1b[1;5C", "hello big world", 9},
      {"hello big world", 0,
       "\x1b"
       "d",
       " big world", 0},
      {"hello world", 5, "\x0b", "hello", 5},
      {"hello world", 6, "\x15", "world", 0},
      {"ab", 1, "中", "a中b", 2},
      {"ab", 2, " ", "ab ", 3},
      {"x", 1, "\x1b[200~a\tb\r\nc\n\x1b[201~", "xa b c", 6},
      {"x", 1, "\x1b[200~q\x03\x1b[201~", "xq", 2},
      {"x", 1, "\x1b[B\x1b[A\t\r\x1b", "x", 1},  // keys it does not take
  };
  // Pasted text is flattened to one line: the tab and the CRLF each become one space and the final
  // newline goes, so "x" becomes "xa b c" with the cursor at 6.
  for (const auto& c : cases) {
    TextInput in;
    in.Focus();
    in.SetValue(c.value);
    // Set after the value, because the position refers to a place in that text.
    in.SetPosition(c.pos);
    Type(in, c.bytes);
    EXPECT_EQ(in.Value(), c.want) << c.value << " + " << c.bytes;
    EXPECT_EQ(in.Position(), c.want_pos) << c.value << " + " << c.bytes;
  }
}

// In password mode the space is no word boundary: from the end of "ab cd", word-left goes to 0,
// not 3, and Ctrl+W deletes everything.
TEST_F(TextInputTest, PasswordWordKeysGoToTheEnds) {
  TextInput in;
  in.SetEchoMode(EchoMode::kPassword);
  in.Focus();
  in.SetValue("ab cd");
  Type(in,
       "\x1b"
       "b");
  EXPECT_EQ(in.Position(), 0u);
  Type(in,
       "\x1b"
       "f");
  EXPECT_EQ(in.Position(), 5u);
  Type(in, "\x17");
  EXPECT_EQ(in.Value(), "");
}

TEST_F(TextInputTest, KeysReachItOnlyWhileFocused) {
  TextInput in;
  Type(in, "abc");
  EXPECT_EQ(in.Value(), "");
  in.Focus();
  Type(in, "abc");
  in.Blur();
  Type(in, "\x7f");
  EXPECT_EQ(in.Value(), "abc");
}

TEST_F(TextInputTest, View) {
  const std::string cur_space = "\x1b[7m \x1b[0m";
  const struct {
    const char* name;
    std::string value;
    size_t pos;
    bool focused;
    // Cells available after the "> " prompt, including the cursor's own cell; 0 sets no limit.
    // With width 4, "中文字" shows just 字 and the cursor, 3 cells, since 文 would make it 5.
    int width;
    EchoMode echo;
    std::string want;
  } cases[] = {
      {"placeholder focused", "", 0, true, 0, EchoMode::kNormal,
       "> \x1b[7mp\x1b[0m\x1b[38;5;240mlace\x1b[0m"},
      {"placeholder blurred", "", 0, false, 0, EchoMode::kNormal, "> \x1b[38;5;240mplace\x1b[0m"},
      {"cursor at end", "abc", 3, true, 0, EchoMode::kNormal, "> abc" + cur_space},
      {"cursor inside", "abc", 1, true, 0, EchoMode::kNormal, "> a\x1b[7mb\x1b[0mc"},
      {"blurred", "abc", 1, false, 0, EchoMode::kNormal, "> abc"},
      {"password: one dot per cell", "a中", 2, true, 0, EchoMode::kPassword, "> •••" + cur_space},
      {"password cursor", "ab", 0, true, 0, EchoMode::kPassword, "> \x1b[7m•\x1b[0m•"},
      {"scrolled to the end", "abcdefgh", 8, true, 5, EchoMode::kNormal, "> efgh" + cur_space},
      {"scrolled to the start", "abcdefgh", 0, true, 5, EchoMode::kNormal, "> \x1b[7ma\x1b[0mbcde"},
      {"wide characters scroll by cells", "中文字", 3, true, 4, EchoMode::kNormal,
       "> 字" + cur_space},
      {"fits exactly with the cursor", "abcd", 4, true, 5, EchoMode::kNormal, "> abcd" + cur_space},
  };
  for (const auto& c : cases) {
    TextInput in;
    in.SetPlaceholder("place");
    in.SetWidth(c.width);
    in.SetEchoMode(c.echo);
    if (c.focused) in.Focus();
    in.SetValue(c.value);
    in.SetPosition(c.pos);
    EXPECT_EQ(in.View(), c.want) << c.name;
  }
}

// The dot takes several bytes in UTF-8, so the string constructor that repeats one char cannot
// build this.
std::string Dots(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += "•";
  return s;
}

TEST_F(TextInputTest, ScrollingKeepsTheCursorVisibleWhileEditing) {
  TextInput in;
  in.SetWidth(40);
  in.SetEchoMode(EchoMode::kPassword);
  in.Focus();
  Type(in, std::string(45, 'x'));
  // Of the 45 dots, 39 fit, because the cursor after the last one takes the 40th cell.
  EXPECT_EQ(in.View(), "> " + Dots(39) + "\x1b[7m \x1b[0m");
  // Deleting from the end pulls the hidden start back in.
  Type(in, std::string(10, '\x7f'));
  EXPECT_EQ(in.View(), "> " + Dots(35) + "\x1b[7m \x1b[0m");
  Type(in, "\x01");
  EXPECT_EQ(in.View(), "> \x1b[7m•\x1b[0m" + Dots(34));
}

TEST_F(TextInputTest, ResetAndWipeEmptyIt) {
  TextInput in;
  in.Focus();
  in.SetValue("secret");
  in.Wipe();
  EXPECT_EQ(in.Value(), "");
  EXPECT_EQ(in.Position(), 0u);
  Type(in, "ab");
  in.Reset();
  EXPECT_EQ(in.Value(), "");
  // Focus was called once, at the start, so this key arriving shows that emptying the field leaves
  // it focused.
  Type(in, "c");
  EXPECT_EQ(in.Value(), "c");
}

}  // namespace
}  // namespace vesk::tui
