#pragma once

// A real console for tests: test.sh runs them inside tmux, where Wine gives the program a
// console on the terminal, and keys are put into the console's input queue as if typed.
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "console_keys.hpp"

namespace vesk {

using namespace std::chrono_literals;

inline DWORD ModeOf(HANDLE console) {
  DWORD mode = 0;
  EXPECT_TRUE(::GetConsoleMode(console, &mode));
  return mode;
}

class Console : public ::testing::Test {
 protected:
  void SetUp() override {
    // Outside test.sh's terminal there is no console to test; there these tests must run.
    if (!::GetConsoleMode(in_.Handle(), &start_)) {
      if (std::getenv("VESK_WINDOWS_CONSOLE") != nullptr) FAIL() << "no console input";
      GTEST_SKIP() << "no console: run under a terminal (windows/test.sh uses tmux)";
    }
    ::FlushConsoleInputBuffer(in_.Handle());
  }
  void TearDown() override {
    if (in_.Fd() >= 0) ::SetConsoleMode(in_.Handle(), start_);
  }

  // Queues the text as key presses, a Backspace key for '\b' and Enter for '\r'.
  void Type(const std::wstring& text) {
    const std::vector<INPUT_RECORD> records = KeyPresses(text);
    DWORD written = 0;
    ASSERT_TRUE(::WriteConsoleInputW(in_.Handle(), records.data(),
                                     static_cast<DWORD>(records.size()), &written));
  }

  // Waits until the input mode differs from the one found at the start.
  DWORD ChangedMode(DWORD from) {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    DWORD mode = from;
    while (mode == from && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(5ms);
      mode = ModeOf(in_.Handle());
    }
    return mode;
  }

  ConsoleFd in_{L"CONIN$"};
  DWORD start_ = 0;
};

}  // namespace vesk
