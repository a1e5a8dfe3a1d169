// The UI runtime's hold on the console: its modes and code pages, and the events its loop
// waits for.
#include <gtest/gtest.h>

#include "console_fixture.hpp"
#include "temp_dir.hpp"
#include "tui/events.hpp"
#include "tui/terminal.hpp"

namespace vesk::tui {
namespace {

class UiConsole : public Console {
 protected:
  ConsoleFd out_{L"CONOUT$"};
};

TEST_F(UiConsole, TakeSetsTheVirtualTerminalModesAndReleaseRestores) {
  ASSERT_TRUE(::SetConsoleMode(in_.Handle(), 0x01F7));  // echo, line, processed, quick edit...
  const DWORD in_before = ModeOf(in_.Handle());
  const DWORD out_before = ModeOf(out_.Handle());
  const UINT in_page = ::GetConsoleCP();
  const UINT out_page = ::GetConsoleOutputCP();
  {
    Terminal terminal(in_.Fd(), out_.Fd(), TerminalOptions{});
    ASSERT_TRUE(terminal.Take());
    // Raw keys, window sizes and escape sequences in; escape sequences out; quick edit off so
    // that the mouse reaches the program.
    EXPECT_EQ(ModeOf(in_.Handle()), (in_before & ~0x0057u) | 0x0288u);
    EXPECT_EQ(ModeOf(out_.Handle()), out_before | 0x000Du);
    EXPECT_EQ(::GetConsoleCP(), static_cast<UINT>(CP_UTF8));
    EXPECT_EQ(::GetConsoleOutputCP(), static_cast<UINT>(CP_UTF8));

    terminal.Release();
    EXPECT_EQ(ModeOf(in_.Handle()), in_before);
    EXPECT_EQ(ModeOf(out_.Handle()), out_before);

    // A child may leave other modes behind; taking again starts from the ones first found.
    ::SetConsoleMode(in_.Handle(), 0x0001);
    ASSERT_TRUE(terminal.Take());
    EXPECT_EQ(ModeOf(in_.Handle()), (in_before & ~0x0057u) | 0x0288u);
  }  // the destructor releases
  EXPECT_EQ(ModeOf(in_.Handle()), in_before);
  EXPECT_EQ(ModeOf(out_.Handle()), out_before);
  EXPECT_EQ(::GetConsoleCP(), in_page);
  EXPECT_EQ(::GetConsoleOutputCP(), out_page);
}

TEST_F(UiConsole, SizeIsTheVisibleWindow) {
  Terminal terminal(in_.Fd(), out_.Fd(), TerminalOptions{});
  auto size = terminal.Size();
  ASSERT_TRUE(size.has_value());
  if (const char* expected = std::getenv("VESK_WINDOWS_CONSOLE_SIZE")) {
    EXPECT_EQ(std::to_string(size->cols) + "x" + std::to_string(size->rows), expected);
  }
}

class Events : public UiConsole {
 protected:
  void SetUp() override {
    UiConsole::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_TRUE(source_.Start());
    ASSERT_TRUE(terminal_.Take());  // as the loop does: Ctrl+C is a key from now on
  }

  // Everything that arrives until the wait times out.
  tui::Events Collect() {
    tui::Events all;
    for (;;) {
      auto got = source_.Wait(200ms, 4096);
      EXPECT_TRUE(got.has_value());
      if (!got || got->timed_out) return all;
      all.input += got->input;
      all.posted = all.posted || got->posted;
      all.resized = all.resized || got->resized;
    }
  }

  std::shared_ptr<Mailbox> mailbox_ = *Mailbox::Open();
  Terminal terminal_{in_.Fd(), out_.Fd(), TerminalOptions{}};
  EventSource source_{in_.Fd(), terminal_, *mailbox_};
};

TEST_F(Events, TypedTextArrivesAsUtf8) {
  Type(L"a中\U0001F600\x1b[A\x03");
  const auto got = Collect();
  EXPECT_EQ(got.input, "a中😀\x1b[A\x03");
  EXPECT_FALSE(got.posted);
}

TEST_F(Events, PostWakesTheWait) {
  std::thread poster([box = mailbox_] {
    std::this_thread::sleep_for(20ms);
    box->Post(WindowSize{1, 2});
  });
  auto got = source_.Wait(std::nullopt, 4096);
  poster.join();
  ASSERT_TRUE(got.has_value());
  EXPECT_TRUE(got->posted);
  EXPECT_EQ(mailbox_->TakeAll().size(), 1u);
}

TEST_F(Events, NewWindowSizeIsReported) {
  INPUT_RECORD r{};
  r.EventType = WINDOW_BUFFER_SIZE_EVENT;
  r.Event.WindowBufferSizeEvent.dwSize = COORD{100, 40};
  DWORD written = 0;
  ASSERT_TRUE(::WriteConsoleInputW(in_.Handle(), &r, 1, &written));
  EXPECT_TRUE(Collect().resized);
}

TEST_F(Events, NothingWithinTheTimeout) {
  auto got = source_.Wait(30ms, 4096);
  ASSERT_TRUE(got.has_value());
  EXPECT_TRUE(got->timed_out);
  EXPECT_TRUE(got->input.empty());
}

TEST(EventsWithoutConsole, InputMustBeATerminal) {
  test::TempDir dir;
  const std::wstring path = Widen(dir.Path() + "\\in.txt");
  const HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                    CREATE_ALWAYS, 0, nullptr);
  const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(file), _O_BINARY);
  auto mailbox = Mailbox::Open();
  ASSERT_TRUE(mailbox.has_value());
  Terminal terminal(fd, fd, TerminalOptions{});
  EventSource source(fd, terminal, **mailbox);
  auto started = source.Start();
  ASSERT_FALSE(started.has_value());
  EXPECT_EQ(started.error().Text(), "标准输入不是终端");
  EXPECT_FALSE(terminal.Take().has_value());
  ::_close(fd);
}

}  // namespace
}  // namespace vesk::tui
