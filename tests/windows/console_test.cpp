// The console input modes of the no-echo read and the bridge's raw mode, on a real console.
#include "console/console.hpp"

#include <future>

#include "base/wide_windows.hpp"
#include "console/no_echo.hpp"
#include "console/raw_mode.hpp"
#include "console_fixture.hpp"
#include "temp_dir.hpp"

namespace vesk {
namespace {

TEST_F(Console, NoEchoReadSetsExactlyItsBitsAndRestores) {
  // Bits the read must leave alone: quick edit, insert, window and mouse input.
  const DWORD before = 0x0001 | 0x0002 | 0x0004 | 0x0008 | 0x0010 | 0x0020 | 0x0040 | 0x0080;
  ASSERT_TRUE(::SetConsoleMode(in_.Handle(), before & ~0x0001u));
  const DWORD saved = ModeOf(in_.Handle());
  auto line = std::async(std::launch::async, [&] { return console::ReadLineNoEcho(in_.Fd()); });
  const DWORD during = ChangedMode(saved);
  EXPECT_EQ(during, (saved & ~0x0006u) | 0x0001u);
  Type(L"abc\bd\r");
  auto got = line.get();
  ASSERT_TRUE(got.has_value()) << got.error().Text();
  EXPECT_EQ(*got, "abd");
  EXPECT_EQ(ModeOf(in_.Handle()), saved);
}

TEST_F(Console, NoEchoReadEditsWholeCharacters) {
  struct Case {
    std::wstring typed;
    std::string line;
  };
  const Case cases[] = {
      {L"é中\r", "é中"},
      {L"é中\b\r", "é"},
      {L"ab\U0001F600\b\r", "ab"},  // a surrogate pair is one character
      {L"x\U0001F600\r", "x😀"},
      {L"\b\ba\r", "a"},
      {L"a\nb\r\n", "ab"},  // line feeds are skipped; a carriage return ends the line
      {L"\r", ""},
      {L" secret with blanks \r", " secret with blanks "},
  };
  for (const auto& c : cases) {
    ::FlushConsoleInputBuffer(in_.Handle());
    Type(c.typed);
    auto got = console::ReadLineNoEcho(in_.Fd());
    ASSERT_TRUE(got.has_value()) << got.error().Text();
    EXPECT_EQ(*got, c.line);
    EXPECT_EQ(ModeOf(in_.Handle()), start_);
  }
}

TEST_F(Console, NoEchoReadEndOfInput) {
  Type(L"\x1a");
  auto empty = console::ReadLineNoEcho(in_.Fd());
  ASSERT_FALSE(empty.has_value());
  EXPECT_TRUE(empty.error().Is(ErrorKind::kEndOfInput));
  EXPECT_EQ(ModeOf(in_.Handle()), start_);

  Type(L"ab\x1a");
  EXPECT_EQ(console::ReadLineNoEcho(in_.Fd()).value_or("?"), "ab");
}

TEST_F(Console, RawModeSetsExactlyItsBitsAndRestores) {
  ConsoleFd out(L"CONOUT$");
  const DWORD out_saved = ModeOf(out.Handle());
  for (const DWORD before : {DWORD{0x01F7}, DWORD{0x0007}, DWORD{0x0090}}) {
    ASSERT_TRUE(::SetConsoleMode(in_.Handle(), before));
    const DWORD saved = ModeOf(in_.Handle());
    {
      auto raw = console::RawMode::Enter(in_.Fd(), out.Fd());
      ASSERT_TRUE(raw.has_value()) << raw.error().Text();
      EXPECT_EQ(ModeOf(in_.Handle()), (saved & ~0x0007u) | 0x0200u);
      // The remote side's escape sequences are the console's to carry out.
      EXPECT_EQ(ModeOf(out.Handle()), out_saved | 0x000Du);
    }
    EXPECT_EQ(ModeOf(in_.Handle()), saved);
    EXPECT_EQ(ModeOf(out.Handle()), out_saved);
  }
}

TEST_F(Console, SizeIsTheVisibleWindow) {
  ConsoleFd out(L"CONOUT$");
  auto size = console::ConsoleSize(out.Fd());
  ASSERT_TRUE(size.has_value());
  CONSOLE_SCREEN_BUFFER_INFO info{};
  ASSERT_TRUE(::GetConsoleScreenBufferInfo(out.Handle(), &info));
  // test.sh gives the terminal this size; the buffer may be taller than the window.
  if (const char* expected = std::getenv("VESK_WINDOWS_CONSOLE_SIZE")) {
    EXPECT_EQ(std::to_string(size->cols) + "x" + std::to_string(size->rows), expected);
  }
  EXPECT_EQ(size->cols, info.srWindow.Right - info.srWindow.Left + 1);
  EXPECT_EQ(size->rows, info.srWindow.Bottom - info.srWindow.Top + 1);
}

// Standard input or output redirected to a file: no mode to change and no size.
TEST(NotAConsole, EveryConsoleCallFails) {
  test::TempDir dir;
  const std::string path = dir.Path() + "\\input.txt";
  const HANDLE file = ::CreateFileW(Widen(path).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                    CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  DWORD written = 0;
  ::WriteFile(file, "secret\r\n", 8, &written, nullptr);
  const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(file), _O_BINARY);
  EXPECT_FALSE(console::ReadLineNoEcho(fd).has_value());
  EXPECT_FALSE(console::RawMode::Enter(fd, fd).has_value());
  EXPECT_FALSE(console::ConsoleSize(fd).has_value());
  ::_close(fd);
}

}  // namespace
}  // namespace vesk
