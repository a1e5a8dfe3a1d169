#pragma once

// Windows only: the console mode bits that vesk changes, by the values the console documents.
#include <windows.h>

namespace vesk::console_mode {

// Input modes.
constexpr DWORD kProcessedInput = 0x0001;  // Ctrl+C is a signal, not a key
constexpr DWORD kLineInput = 0x0002;
constexpr DWORD kEchoInput = 0x0004;
constexpr DWORD kWindowInput = 0x0008;  // new window sizes come as input events
constexpr DWORD kMouseInput = 0x0010;
constexpr DWORD kQuickEdit = 0x0040;      // selecting with the mouse; keeps mouse events to itself
constexpr DWORD kExtendedFlags = 0x0080;  // needed to change kQuickEdit
constexpr DWORD kVirtualTerminalInput = 0x0200;

// Output modes.
constexpr DWORD kProcessedOutput = 0x0001;
constexpr DWORD kVirtualTerminalProcessing = 0x0004;
constexpr DWORD kNoAutoReturn = 0x0008;  // a line feed does not return the cursor

}  // namespace vesk::console_mode
