#include <windows.h>

#include "base/handle_windows.hpp"
#include "base/wide_windows.hpp"
#include "platform/command_line_windows.hpp"
#include "platform/process.hpp"

namespace vesk::platform {
namespace {

// Ctrl+C and Ctrl+Break reach every process on the console; like system(), the parent lets the
// child alone decide what they mean. A handler routine, unlike ignoring outright, is not
// inherited by the child.
BOOL WINAPI LeaveToChild(DWORD event) {
  return event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT ? TRUE : FALSE;
}

class ConsoleEventsToChild {
 public:
  ConsoleEventsToChild() { ::SetConsoleCtrlHandler(LeaveToChild, TRUE); }
  ~ConsoleEventsToChild() { ::SetConsoleCtrlHandler(LeaveToChild, FALSE); }
  ConsoleEventsToChild(const ConsoleEventsToChild&) = delete;
  ConsoleEventsToChild& operator=(const ConsoleEventsToChild&) = delete;
};

// An inheritable copy of a standard handle, or none when the process has no such handle.
HANDLE InheritableCopy(DWORD which) {
  const HANDLE own = ::GetStdHandle(which);
  HANDLE copy = nullptr;
  if (own == nullptr || own == INVALID_HANDLE_VALUE) return nullptr;
  if (!::DuplicateHandle(::GetCurrentProcess(), own, ::GetCurrentProcess(), &copy, 0, TRUE,
                         DUPLICATE_SAME_ACCESS)) {
    return nullptr;
  }
  return copy;
}

}  // namespace

Result<std::string> ExecutablePath() {
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return Fail(SystemError(::GetLastError(), "GetModuleFileNameW"));
    if (n < buffer.size()) return Narrow(std::wstring_view(buffer.data(), n));
    buffer.resize(buffer.size() * 2);  // cut short: try again with room to spare
  }
}

Result<ProcessEnd> RunOnConsole(const std::vector<std::string>& argv) {
  if (argv.empty()) return Fail("没有要运行的程序");
  auto command_line = CommandLine(argv);
  if (!command_line) return Fail(command_line.error());
  std::wstring line = Widen(*command_line);
  const std::wstring program = Widen(argv[0]);

  const OwnedHandle in(InheritableCopy(STD_INPUT_HANDLE));
  const OwnedHandle out(InheritableCopy(STD_OUTPUT_HANDLE));
  const OwnedHandle err(InheritableCopy(STD_ERROR_HANDLE));
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = in.Get();
  startup.hStdOutput = out.Get();
  startup.hStdError = err.Get();

  ConsoleEventsToChild leave;
  PROCESS_INFORMATION child{};
  if (!::CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE,
                        CREATE_UNICODE_ENVIRONMENT, nullptr, nullptr, &startup, &child)) {
    return Fail(SystemError(::GetLastError(), "启动", argv[0]));
  }
  OwnedHandle process(child.hProcess);
  OwnedHandle thread(child.hThread);
  if (::WaitForSingleObject(process.Get(), INFINITE) != WAIT_OBJECT_0) {
    return Fail(SystemError(::GetLastError(), "wait", argv[0]));
  }
  DWORD code = 0;
  if (!::GetExitCodeProcess(process.Get(), &code)) {
    return Fail(SystemError(::GetLastError(), "GetExitCodeProcess", argv[0]));
  }
  ProcessEnd end;
  end.exit_code = code;
  return end;
}

}  // namespace vesk::platform
