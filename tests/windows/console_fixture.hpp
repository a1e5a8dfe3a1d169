#pragma once

// A real console for tests: test.sh runs them inside tmux, where Wine gives the program a
// console on the terminal, and keys are put into the console's input queue as if typed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <io.h>
#include <windows.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace vesk {

using namespace std::chrono_literals;

// A file descriptor on one of the console's own buffers.
class ConsoleFd {
 public:
  explicit ConsoleFd(const wchar_t* name) {
    const HANDLE handle =
        ::CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                      nullptr, OPEN_EXISTING, 0, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
      fd_ = ::_open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_BINARY);
    }
  }
  ConsoleFd(const ConsoleFd&) = delete;
  ConsoleFd& operator=(const ConsoleFd&) = delete;
  ~ConsoleFd() {
    if (fd_ >= 0) ::_close(fd_);
  }
  int fd() const { return fd_; }
  HANDLE handle() const { return reinterpret_cast<HANDLE>(::_get_osfhandle(fd_)); }

 private:
  int fd_ = -1;
};

inline DWORD ModeOf(HANDLE console) {
  DWORD mode = 0;
  EXPECT_TRUE(::GetConsoleMode(console, &mode));
  return mode;
}

class Console : public ::testing::Test {
 protected:
  void SetUp() override {
    // Outside test.sh's terminal there is no console to test; there these tests must run.
    if (!::GetConsoleMode(in_.handle(), &start_)) {
      if (std::getenv("VESK_WINDOWS_CONSOLE") != nullptr) FAIL() << "no console input";
      GTEST_SKIP() << "no console: run under a terminal (windows/test.sh uses tmux)";
    }
    ::FlushConsoleInputBuffer(in_.handle());
  }
  void TearDown() override {
    if (in_.fd() >= 0) ::SetConsoleMode(in_.handle(), start_);
  }

  // Queues the text as key presses, a Backspace key for '\b' and Enter for '\r'.
  void Type(const std::wstring& text) {
    std::vector<INPUT_RECORD> records;
    for (const wchar_t c : text) {
      for (const BOOL down : {TRUE, FALSE}) {
        INPUT_RECORD r{};
        r.EventType = KEY_EVENT;
        r.Event.KeyEvent.bKeyDown = down;
        r.Event.KeyEvent.wRepeatCount = 1;
        r.Event.KeyEvent.wVirtualKeyCode = c == L'\b' ? VK_BACK : c == L'\r' ? VK_RETURN : 0;
        r.Event.KeyEvent.uChar.UnicodeChar = c;
        records.push_back(r);
      }
    }
    DWORD written = 0;
    ASSERT_TRUE(::WriteConsoleInputW(in_.handle(), records.data(),
                                     static_cast<DWORD>(records.size()), &written));
  }

  // Waits until the input mode differs from the one found at the start.
  DWORD ChangedMode(DWORD from) {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    DWORD mode = from;
    while (mode == from && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(5ms);
      mode = ModeOf(in_.handle());
    }
    return mode;
  }

  ConsoleFd in_{L"CONIN$"};
  DWORD start_ = 0;
};

}  // namespace vesk
