#pragma once

// The console's own buffers and typed keys, for tests that need a real console.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <string>
#include <vector>

namespace vesk {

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
  int Fd() const { return fd_; }
  HANDLE Handle() const { return reinterpret_cast<HANDLE>(::_get_osfhandle(fd_)); }

 private:
  int fd_ = -1;
};

// The text as key presses and releases: a Backspace key for '\b' and Enter for '\r'.
inline std::vector<INPUT_RECORD> KeyPresses(const std::wstring& text) {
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
  return records;
}

}  // namespace vesk
