// The console's one owner and one key reader on a real console: keys as a terminal sends them,
// reads that stop after the keys asked for, and the control handler giving everything back.
#include <atomic>
#include <string>
#include <vector>

#include "console/keys.hpp"
#include "console/mode.hpp"
#include "console_fixture.hpp"

namespace vesk::platform {
namespace {

constexpr DWORD kCtrl = LEFT_CTRL_PRESSED;
constexpr DWORD kShift = SHIFT_PRESSED;
constexpr DWORD kAlt = LEFT_ALT_PRESSED;

// One press and release of a key, as a console without virtual-terminal input reports it.
std::vector<INPUT_RECORD> Press(WORD key, wchar_t unit, DWORD state = 0, WORD repeat = 1) {
  std::vector<INPUT_RECORD> records;
  for (const BOOL down : {TRUE, FALSE}) {
    INPUT_RECORD r{};
    r.EventType = KEY_EVENT;
    r.Event.KeyEvent.bKeyDown = down;
    r.Event.KeyEvent.wRepeatCount = repeat;
    r.Event.KeyEvent.wVirtualKeyCode = key;
    r.Event.KeyEvent.dwControlKeyState = state;
    r.Event.KeyEvent.uChar.UnicodeChar = unit;
    records.push_back(r);
  }
  return records;
}

class ConsoleKeysTest : public Console {
 protected:
  void SetUp() override {
    Console::SetUp();
    // Ctrl+C is a key here, as in the raw modes that read keys; the fixture restores the mode.
    if (!IsSkipped()) ::SetConsoleMode(in_.Handle(), start_ & ~DWORD{ENABLE_PROCESSED_INPUT});
  }
  void Put(const std::vector<INPUT_RECORD>& records) {
    DWORD written = 0;
    ASSERT_TRUE(::WriteConsoleInputW(in_.Handle(), records.data(),
                                     static_cast<DWORD>(records.size()), &written));
  }
  // Everything waiting, read in reads of at most `limit` bytes; one string per read.
  std::vector<std::string> ReadAll(size_t limit) {
    console::ConsoleKeys keys(in_.Fd());
    std::vector<std::string> reads;
    while (keys.Waiting()) {
      auto read = keys.ReadNow(limit);
      EXPECT_TRUE(read.has_value());
      if (!read) break;
      if (!read->bytes.empty()) reads.push_back(read->bytes);
    }
    return reads;
  }
};

TEST_F(ConsoleKeysTest, KeysComeAsATerminalSendsThem) {
  struct Case {
    const char* name;
    std::vector<INPUT_RECORD> records;
    std::string bytes;
  };
  const auto surrogates = [] {
    auto high = Press(0, 0xD83D);
    const auto low = Press(0, 0xDE00);
    high.insert(high.end(), low.begin(), low.end());
    return high;
  };
  const Case cases[] = {
      {"up", Press(VK_UP, 0), "\x1b[A"},
      {"shift+up", Press(VK_UP, 0, kShift), "\x1b[1;2A"},
      {"ctrl+left", Press(VK_LEFT, 0, kCtrl), "\x1b[1;5D"},
      {"home", Press(VK_HOME, 0), "\x1b[H"},
      {"end", Press(VK_END, 0), "\x1b[F"},
      {"insert", Press(VK_INSERT, 0), "\x1b[2~"},
      {"delete", Press(VK_DELETE, 0), "\x1b[3~"},
      {"ctrl+delete", Press(VK_DELETE, 0, kCtrl), "\x1b[3;5~"},
      {"page up", Press(VK_PRIOR, 0), "\x1b[5~"},
      {"page down", Press(VK_NEXT, 0), "\x1b[6~"},
      {"f1", Press(VK_F1, 0), "\x1bOP"},
      {"shift+f4", Press(VK_F4, 0, kShift), "\x1b[1;2S"},
      {"f5", Press(VK_F5, 0), "\x1b[15~"},
      {"f12", Press(VK_F12, 0), "\x1b[24~"},
      {"esc without a character (Wine)", Press(VK_ESCAPE, 0), "\x1b"},
      {"esc with its character", Press(VK_ESCAPE, 0x1b), "\x1b"},
      {"backspace", Press(VK_BACK, L'\b'), "\x7f"},
      {"alt+backspace", Press(VK_BACK, L'\b', kAlt), "\x1b\x7f"},
      {"ctrl+c", Press('C', 0x03, kCtrl), "\x03"},
      {"shift+tab", Press(VK_TAB, L'\t', kShift), "\x1b[Z"},
      {"alt+b", Press('B', L'b', kAlt), "\x1b" "b"},
      {"enter", Press(VK_RETURN, L'\r'), "\r"},
      {"a character", Press(0, L'中'), "中"},
      {"a surrogate pair", surrogates(), "😀"},
      {"a repeated key", Press('X', L'x', 0, 3), "xxx"},
      {"shift alone", Press(VK_SHIFT, 0, kShift), ""},
  };
  for (const Case& c : cases) {
    ::FlushConsoleInputBuffer(in_.Handle());
    Put(c.records);
    std::string got;
    for (const std::string& read : ReadAll(64)) got += read;
    EXPECT_EQ(got, c.bytes) << c.name;
  }
}

// The manager reads one key at a time: what comes after it stays in the console for a child.
TEST_F(ConsoleKeysTest, AReadTakesNoKeyBeyondItsLimit) {
  for (const auto& key : {Press(0, L'a'), Press(VK_RETURN, L'\r'), Press(VK_UP, 0), Press(0, L'中'),
                          Press(0, L'b')}) {
    Put(key);
  }
  console::ConsoleKeys keys(in_.Fd());
  auto first = keys.ReadNow(1);
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(first->bytes, "a");
  auto second = keys.ReadNow(1);
  ASSERT_TRUE(second.has_value());
  EXPECT_EQ(second->bytes, "\r");
  // A key longer than the limit comes whole.
  EXPECT_EQ(keys.ReadNow(1).value_or(console::KeysRead{}).bytes, "\x1b[A");
  // The rest is still in the console, for any reader.
  EXPECT_EQ(ReadAll(64), std::vector<std::string>{"中b"});
}

// A character outside the BMP whose second half is not queued yet: its first half is read off
// the console (or every wait for a key would return at once, for ever) and joined with the
// second when it comes; a half that never gets one becomes U+FFFD.
TEST_F(ConsoleKeysTest, AHalfCharacterWaitsForItsSecondHalfOffTheConsole) {
  console::ConsoleKeys keys(in_.Fd());
  const auto read_waiting = [&] {
    std::string got;
    for (int reads = 0; keys.Waiting() && reads < 10; ++reads) {
      got += keys.ReadNow(64).value_or(console::KeysRead{}).bytes;
    }
    return got;
  };
  Put(Press(0, 0xD83D));
  EXPECT_EQ(read_waiting(), "");
  EXPECT_FALSE(keys.Waiting()) << "the first half stays in the console";
  Put(Press(0, 0xDE00));
  Put(Press(0, 0xD83D));
  Put(Press(0, L'x'));
  EXPECT_EQ(read_waiting(), "😀\xEF\xBF\xBDx");
}

// A question's answer is read as characters: virtual-terminal input left on by an earlier
// program would turn Backspace into DEL and the arrows into sequences inside a password.
TEST_F(ConsoleKeysTest, NoEchoTurnsVirtualTerminalInputOff) {
  ASSERT_TRUE(::SetConsoleMode(in_.Handle(), start_ | ENABLE_VIRTUAL_TERMINAL_INPUT));
  auto guard = console::TerminalModeGuard::Save(in_.Fd(), -1);
  ASSERT_TRUE(guard.has_value()) << guard.error().Text();
  ASSERT_TRUE((*guard)->Set(console::TerminalMode::kNoEcho));
  EXPECT_EQ(ModeOf(in_.Handle()) & ENABLE_VIRTUAL_TERMINAL_INPUT, 0u);
  (*guard)->Restore();
  EXPECT_NE(ModeOf(in_.Handle()) & ENABLE_VIRTUAL_TERMINAL_INPUT, 0u);
}

// A handler registered before the owner's runs after it: it keeps the test process alive and
// tells that the event came through.
std::atomic<int> g_events_seen{0};
BOOL WINAPI KeepAlive(DWORD) {
  ++g_events_seen;
  return TRUE;
}

class ControlHandler : public Console {
 protected:
  void SetUp() override {
    Console::SetUp();
    ::SetConsoleCtrlHandler(KeepAlive, TRUE);
    g_events_seen = 0;
  }
  void TearDown() override {
    ::SetConsoleCtrlHandler(KeepAlive, FALSE);
    Console::TearDown();
  }
  bool WaitForEvent() {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (g_events_seen == 0 && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(5ms);
    }
    return g_events_seen > 0;
  }
  ConsoleFd out_{L"CONOUT$"};
};

// An event that ends the process gives the modes and the code pages back first: Ctrl+C while
// no raw mode is set (a question's no-echo read), Ctrl+Break in every mode. (Wine generates no
// Ctrl+Break; that half runs on Windows.)
TEST_F(ControlHandler, EndingEventsGiveTheModesAndTheCodePagesBack) {
  ASSERT_TRUE(::SetConsoleMode(in_.Handle(), 0x01F7));
  ASSERT_TRUE(::SetConsoleCP(437));
  ASSERT_TRUE(::SetConsoleOutputCP(437));
  const DWORD in_before = ModeOf(in_.Handle());
  const DWORD out_before = ModeOf(out_.Handle());
  struct Case {
    console::TerminalMode mode;
    DWORD event;
  };
  const Case cases[] = {
      {console::TerminalMode::kNoEcho, CTRL_C_EVENT},
      {console::TerminalMode::kNoEcho, CTRL_BREAK_EVENT},
      {console::TerminalMode::kSessionRaw, CTRL_BREAK_EVENT},
      {console::TerminalMode::kFullRaw, CTRL_BREAK_EVENT},
  };
  int generated = 0;
  for (const Case& c : cases) {
    g_events_seen = 0;
    auto guard = console::TerminalModeGuard::Save(in_.Fd(), out_.Fd());
    ASSERT_TRUE(guard.has_value()) << guard.error().Text();
    ASSERT_TRUE((*guard)->Set(c.mode));
    EXPECT_EQ(::GetConsoleOutputCP(), static_cast<UINT>(CP_UTF8));
    if (!::GenerateConsoleCtrlEvent(c.event, 0)) continue;
    ++generated;
    ASSERT_TRUE(WaitForEvent());
    EXPECT_FALSE((*guard)->IsSet());
    EXPECT_EQ(ModeOf(in_.Handle()), in_before);
    EXPECT_EQ(ModeOf(out_.Handle()), out_before);
    EXPECT_EQ(::GetConsoleCP(), 437u);
    EXPECT_EQ(::GetConsoleOutputCP(), 437u);
  }
  EXPECT_GT(generated, 0);
}

// Where the console still makes Ctrl+C an event (Wine's does, its terminal keeping ISIG on), a
// raw console gets it back as the key, and nothing is given back or ended.
TEST_F(ControlHandler, CtrlCInARawModeIsAKey) {
  for (const console::TerminalMode mode :
       {console::TerminalMode::kSessionRaw, console::TerminalMode::kFullRaw}) {
    ::FlushConsoleInputBuffer(in_.Handle());
    auto guard = console::TerminalModeGuard::Save(in_.Fd(), out_.Fd());
    ASSERT_TRUE(guard.has_value()) << guard.error().Text();
    ASSERT_TRUE((*guard)->Set(mode));
    const DWORD raw = ModeOf(in_.Handle());
    ASSERT_TRUE(::GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0));
    console::ConsoleKeys keys(in_.Fd());
    std::string got;
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (got.empty() && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(5ms);
      if (keys.Waiting()) got += keys.ReadNow(16).value_or(console::KeysRead{}).bytes;
    }
    EXPECT_EQ(got, "\x03");
    EXPECT_EQ(g_events_seen, 0);  // handled: no handler after the owner's saw it
    EXPECT_TRUE((*guard)->IsSet());
    EXPECT_EQ(ModeOf(in_.Handle()), raw);
  }
}

}  // namespace
}  // namespace vesk::platform
