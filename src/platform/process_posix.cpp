#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/signal_text.hpp"
#include "platform/process.hpp"

namespace vesk::platform {
namespace {

// Keyboard signals go to the whole foreground process group; like system(), the parent ignores
// them while the child owns the console.
class IgnoreKeyboardSignals {
 public:
  IgnoreKeyboardSignals() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGINT, &ignore, &int_);
    sigaction(SIGQUIT, &ignore, &quit_);
  }
  ~IgnoreKeyboardSignals() {
    sigaction(SIGINT, &int_, nullptr);
    sigaction(SIGQUIT, &quit_, nullptr);
  }
  IgnoreKeyboardSignals(const IgnoreKeyboardSignals&) = delete;
  IgnoreKeyboardSignals& operator=(const IgnoreKeyboardSignals&) = delete;

  // In the child: the keyboard signals' default action back, unless they were ignored before
  // (as in a background job), which the child inherits like any other ignored signal.
  void UndoInChild() const {
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    if (int_.sa_handler != SIG_IGN) sigaction(SIGINT, &dfl, nullptr);
    if (quit_.sa_handler != SIG_IGN) sigaction(SIGQUIT, &dfl, nullptr);
  }

 private:
  struct sigaction int_ {};
  struct sigaction quit_ {};
};

std::string SignalName(int sig) {
  if (const char* abbreviation = sigabbrev_np(sig)) return SignalText(abbreviation);
  return "signal " + std::to_string(sig);
}

// Only async-signal-safe calls from here on: the parent may have other threads. The parent's
// handlers end with execv; signals ignored since the start (nohup) stay ignored.
[[noreturn]] void ExecChild(char* const* argv, int report_fd,
                            const IgnoreKeyboardSignals& keyboard) {
  keyboard.UndoInChild();
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  execv(argv[0], argv);
  const int err = errno;
  (void)!write(report_fd, &err, sizeof err);
  _exit(127);
}

}  // namespace

Result<std::string> ExecutablePath() {
  std::string buf(256, '\0');
  while (true) {
    const ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size());
    if (n < 0) return Fail(Error::FromErrno(errno, "readlink", "/proc/self/exe"));
    if (static_cast<size_t>(n) < buf.size()) {
      buf.resize(static_cast<size_t>(n));
      return buf;
    }
    buf.resize(buf.size() * 2);
  }
}

Result<ProcessEnd> RunOnConsole(const std::vector<std::string>& argv) {
  if (argv.empty()) return Fail("没有要运行的程序");
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);

  // The child reports a failed execv through this pipe; a successful one closes it.
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) return Fail(Error::FromErrno(errno, "pipe"));

  IgnoreKeyboardSignals ignore;
  const pid_t pid = fork();
  if (pid < 0) {
    const int err = errno;
    close(report[0]);
    close(report[1]);
    return Fail(Error::FromErrno(err, "启动", argv[0]));
  }
  if (pid == 0) {
    close(report[0]);
    ExecChild(args.data(), report[1], ignore);
  }
  close(report[1]);
  int exec_err = 0;
  ssize_t got;
  do {
    got = read(report[0], &exec_err, sizeof exec_err);
  } while (got < 0 && errno == EINTR);
  close(report[0]);

  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return Fail(Error::FromErrno(errno, "wait", argv[0]));
  }
  if (got == sizeof exec_err) return Fail(Error::FromErrno(exec_err, "启动", argv[0]));

  ProcessEnd end;
  if (WIFSIGNALED(status)) {
    end.signal = SignalName(WTERMSIG(status));
    end.core_dumped = WCOREDUMP(status);
  } else {
    end.exit_code = WEXITSTATUS(status);
  }
  return end;
}

}  // namespace vesk::platform
