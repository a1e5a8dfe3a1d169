#pragma once

namespace vesk::console {

// A full-screen program on the remote side (vi, top, less) switches the terminal into modes of
// its own and leaves them on when its connection dies. After a session the runner switches off
// what such programs use: the alternate screen, a hidden cursor, mouse reporting in every mode
// and encoding, bracketed paste, focus reporting, application cursor keys and the application
// keypad, a scroll region, insert mode, autowrap off, colours and attributes, and the line
// drawing character set.
void ResetConsole(int fd);

// Whether the terminal behind `fd` interprets escape sequences (a terminal, or a Windows
// console with virtual-terminal processing on); elsewhere they would only show as text.
bool TakesEscapeSequences(int fd);

// Leaves the alternate screen without moving the cursor when the terminal is not on it.
const char* LeaveAlternateScreen();

}  // namespace vesk::console
