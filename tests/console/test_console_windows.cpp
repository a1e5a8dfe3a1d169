/*
 * Builds the test pipes and the secrets' console on the Windows C runtime and console calls. The
 * console is the one the program runs in, shared by successive tests, so a new KeyConsole first
 * discards leftover keys and screen text. Type puts key events into the input buffer and Displayed
 * reads the screen buffer back. Without a console the object is still constructed, and Missing
 * gives the reason, which a test has to check before typing.
 */
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <stdexcept>
#include <vector>

#include "base/wide_windows.hpp"
#include "console/mode_bits_windows.hpp"
#include "console/test_console.hpp"
#include "windows/console_keys.hpp"

namespace vesk::test {

using namespace console_mode;

Pipe::Pipe() {
  // Binary mode keeps "\r\n" as typed, and the 64 KiB asked for let a test write its answers
  // before anything reads them.
  if (::_pipe(fds_, 1 << 16, _O_BINARY) != 0) throw std::runtime_error("cannot create a test pipe");
}

Pipe::~Pipe() {
  for (int fd : fds_)
    if (fd >= 0) ::_close(fd);
}

void Pipe::Write(const std::string& text) {
  if (::_write(fds_[1], text.data(), static_cast<unsigned>(text.size())) !=
      static_cast<int>(text.size()))
    throw std::runtime_error("short write to a test pipe");
}

void Pipe::CloseWriteEnd() {
  ::_close(fds_[1]);
  fds_[1] = -1;
}

// An anonymous pipe cannot be made non-blocking: read only what it says it holds.
std::string Pipe::Drain() {
  const HANDLE pipe = reinterpret_cast<HANDLE>(::_get_osfhandle(fds_[0]));
  std::string out;
  DWORD available = 0;
  // The loop ends when the peek fails or reports nothing, so _read is asked only for bytes already
  // there and does not wait.
  while (::PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr) && available > 0) {
    std::string chunk(available, '\0');
    const int n = ::_read(fds_[0], chunk.data(), available);
    if (n <= 0) break;
    out.append(chunk, 0, static_cast<size_t>(n));
  }
  return out;
}

// The console's input and screen buffers, opened by name so that redirected standard handles
// do not matter.
struct KeyConsole::Ends {
  ConsoleFd in{L"CONIN$"};
  ConsoleFd out{L"CONOUT$"};
  DWORD Mode() const {
    DWORD mode = 0;
    ::GetConsoleMode(in.Handle(), &mode);
    return mode;
  }
};

KeyConsole::KeyConsole() : ends_(std::make_unique<Ends>()) {
  if (!Missing()) {
    ::FlushConsoleInputBuffer(ends_->in.Handle());
    Displayed();  // only what the test makes it display counts
  }
}

KeyConsole::~KeyConsole() = default;

std::optional<std::string> KeyConsole::Missing() const {
  DWORD mode = 0;
  CONSOLE_SCREEN_BUFFER_INFO screen{};
  // Both halves are needed: an input whose mode can be read, for the keys, and a screen buffer for
  // what they display.
  if (ends_->in.Fd() < 0 || !::GetConsoleMode(ends_->in.Handle(), &mode) ||
      !::GetConsoleScreenBufferInfo(ends_->out.Handle(), &screen))
    return "no console: run under a terminal (windows/test.sh uses tmux)";
  return std::nullopt;
}

int KeyConsole::Fd() const {
  return ends_->in.Fd();
}

void KeyConsole::Type(const std::string& keys) {
  std::wstring typed = Widen(keys);
  for (wchar_t& c : typed) {
    // Backspace and Enter each have two spellings in the tests' text; mapping them to one gives
    // the same key press for both.
    if (c == L'\x7f') c = L'\b';
    if (c == L'\n') c = L'\r';
  }
  const std::vector<INPUT_RECORD> records = KeyPresses(typed);
  DWORD written = 0;
  if (!::WriteConsoleInputW(ends_->in.Handle(), records.data(), static_cast<DWORD>(records.size()),
                            &written) ||
      written != records.size())
    throw std::runtime_error("cannot type on the console");
}

// The screen's text, blanked afterwards so that the next call sees only what came since.
std::string KeyConsole::Displayed() {
  CONSOLE_SCREEN_BUFFER_INFO screen{};
  if (!::GetConsoleScreenBufferInfo(ends_->out.Handle(), &screen)) return "";
  const DWORD cells = static_cast<DWORD>(screen.dwSize.X) * static_cast<DWORD>(screen.dwSize.Y);
  std::wstring text(cells, L' ');
  DWORD read = 0;
  ::ReadConsoleOutputCharacterW(ends_->out.Handle(), text.data(), cells, COORD{0, 0}, &read);
  text.resize(read);
  DWORD blanked = 0;
  ::FillConsoleOutputCharacterW(ends_->out.Handle(), L' ', cells, COORD{0, 0}, &blanked);
  std::wstring shown;
  // Cells nothing was written to read as blanks, so all spaces are dropped, typed ones too: "a b"
  // comes back as "ab".
  for (const wchar_t c : text)
    if (c != L' ' && c != L'\0') shown.push_back(c);
  return Narrow(shown);
}

bool KeyConsole::Echoes() const {
  return (ends_->Mode() & kEchoInput) != 0;
}
bool KeyConsole::EditsLines() const {
  return (ends_->Mode() & kLineInput) != 0;
}
bool KeyConsole::Interrupts() const {
  return (ends_->Mode() & kProcessedInput) != 0;
}

}  // namespace vesk::test
