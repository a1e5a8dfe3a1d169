#include <io.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

#include "base/handle_windows.hpp"
#include "base/wide_windows.hpp"
#include "console/mode.hpp"
#include "console/mode_bits_windows.hpp"

namespace vesk::console {
namespace {

using namespace console_mode;

constexpr int kNotSet = -1;

// What a guard saved and set, where the control handler can reach it.
struct ConsoleHold {
  HANDLE in = nullptr;
  HANDLE out = nullptr;  // null when the output is no console
  DWORD in_mode = 0;
  DWORD out_mode = 0;
  UINT in_page = 0;
  UINT out_page = 0;
  // The TerminalMode set, or kNotSet; read by the control handler's thread.
  std::atomic<int> set{kNotSet};
  HANDLE signal_out = nullptr;
  std::string signal_text;

  DWORD InModeFor(TerminalMode mode) const;
  DWORD OutModeFor(TerminalMode mode) const;
  void GiveBack();
  void WriteSignalText() const;
};

// The guards alive, for the one control handler; it runs on a thread of its own.
std::mutex g_mu;
std::vector<ConsoleHold*>& Guards() {
  static std::vector<ConsoleHold*> guards;
  return guards;
}

// Ctrl+C as the key a raw terminal would have sent: where the console still turns it into an
// event (Wine keeps the terminal's ISIG on), it is put back into the input as that key.
void TypeCtrlC(HANDLE in) {
  INPUT_RECORD keys[2]{};
  for (int i = 0; i < 2; ++i) {
    keys[i].EventType = KEY_EVENT;
    keys[i].Event.KeyEvent.bKeyDown = i == 0;
    keys[i].Event.KeyEvent.wRepeatCount = 1;
    keys[i].Event.KeyEvent.wVirtualKeyCode = 'C';
    keys[i].Event.KeyEvent.dwControlKeyState = LEFT_CTRL_PRESSED;
    keys[i].Event.KeyEvent.uChar.UnicodeChar = 0x03;
  }
  DWORD written = 0;
  ::WriteConsoleInputW(in, keys, 2, &written);
}

BOOL WINAPI OnConsoleEvent(DWORD event) {
  std::lock_guard lock(g_mu);
  auto& guards = Guards();
  if (event == CTRL_C_EVENT) {
    for (auto* saved : guards) {
      const int set = saved->set.load();
      if (set == static_cast<int>(TerminalMode::kSessionRaw) ||
          set == static_cast<int>(TerminalMode::kFullRaw)) {
        TypeCtrlC(saved->in);
        return TRUE;
      }
    }
  }
  // The console may outlive the process (it is the user's shell's): everything goes back
  // first, the newest guard first.
  for (auto it = guards.rbegin(); it != guards.rend(); ++it) {
    if ((*it)->set.load() == kNotSet) continue;
    (*it)->WriteSignalText();
    (*it)->GiveBack();
  }
  return FALSE;  // the next handler, in the end the default one, ends the process
}

DWORD ConsoleHold::InModeFor(TerminalMode mode) const {
  switch (mode) {
    case TerminalMode::kNoEcho:
      // Characters only, whatever an earlier program left on: with virtual-terminal input
      // Backspace would come as DEL and the arrows as sequences, into the answer.
      return (in_mode & ~(kEchoInput | kLineInput | kVirtualTerminalInput)) | kProcessedInput;
    case TerminalMode::kSessionRaw:
      return (in_mode & ~(kProcessedInput | kLineInput | kEchoInput)) | kVirtualTerminalInput;
    case TerminalMode::kFullRaw:
      // Quick edit would keep the mouse for itself; window input reports new sizes.
      return (in_mode &
              ~(kProcessedInput | kLineInput | kEchoInput | kMouseInput | kQuickEdit)) |
             kWindowInput | kExtendedFlags | kVirtualTerminalInput;
  }
  return in_mode;
}

DWORD ConsoleHold::OutModeFor(TerminalMode mode) const {
  if (mode == TerminalMode::kNoEcho) return out_mode;
  return out_mode | kProcessedOutput | kVirtualTerminalProcessing | kNoAutoReturn;
}

void ConsoleHold::GiveBack() {
  ::SetConsoleMode(in, in_mode);
  if (out != nullptr) ::SetConsoleMode(out, out_mode);
  if (in_page != 0) ::SetConsoleCP(in_page);
  if (out_page != 0) ::SetConsoleOutputCP(out_page);
  set = kNotSet;
}

void ConsoleHold::WriteSignalText() const {
  if (signal_out == nullptr || signal_text.empty()) return;
  DWORD written = 0;
  ::WriteFile(signal_out, signal_text.data(), static_cast<DWORD>(signal_text.size()), &written, nullptr);
}

}  // namespace

struct TerminalModeGuard::Saved : ConsoleHold {};

TerminalModeGuard::TerminalModeGuard(std::unique_ptr<Saved> saved) : saved_(std::move(saved)) {
  std::lock_guard lock(g_mu);
  if (Guards().empty()) ::SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
  Guards().push_back(saved_.get());
}

Result<std::unique_ptr<TerminalModeGuard>> TerminalModeGuard::Save(int in_fd, int out_fd) {
  auto saved = std::make_unique<Saved>();
  saved->in = OsHandle(in_fd);
  if (!::GetConsoleMode(saved->in, &saved->in_mode)) {
    return Fail(SystemError(::GetLastError(), "GetConsoleMode"));
  }
  if (out_fd >= 0) {
    saved->out = OsHandle(out_fd);
    if (!::GetConsoleMode(saved->out, &saved->out_mode)) saved->out = nullptr;
  }
  saved->in_page = ::GetConsoleCP();
  saved->out_page = ::GetConsoleOutputCP();
  return std::unique_ptr<TerminalModeGuard>(new TerminalModeGuard(std::move(saved)));
}

TerminalModeGuard::~TerminalModeGuard() {
  Restore();
  std::lock_guard lock(g_mu);
  auto& guards = Guards();
  guards.erase(std::ranges::find(guards, saved_.get()));
  if (guards.empty()) ::SetConsoleCtrlHandler(OnConsoleEvent, FALSE);
}

void TerminalModeGuard::WriteOnSignal(int out_fd, std::string_view text) {
  std::lock_guard lock(g_mu);
  saved_->signal_out = OsHandle(out_fd);
  saved_->signal_text = text;
}

Result<void> TerminalModeGuard::Set(TerminalMode mode) {
  std::lock_guard lock(g_mu);
  Saved& s = *saved_;
  // Marked first: an end right after the switch must still give the modes back.
  s.set = static_cast<int>(mode);
  if (!::SetConsoleMode(s.in, s.InModeFor(mode)) ||
      (s.out != nullptr && !::SetConsoleMode(s.out, s.OutModeFor(mode)))) {
    const Error failed = SystemError(::GetLastError(), "SetConsoleMode");
    s.GiveBack();  // a partly applied change is undone too
    return Fail(failed);
  }
  ::SetConsoleCP(CP_UTF8);
  ::SetConsoleOutputCP(CP_UTF8);
  return {};
}

bool TerminalModeGuard::IsSet() const {
  return saved_->set.load() != kNotSet;
}

void TerminalModeGuard::Restore() {
  std::lock_guard lock(g_mu);
  if (saved_->set.load() != kNotSet) saved_->GiveBack();
}

}  // namespace vesk::console
