/*
 * Drives a tmux server by running the tmux program once per operation. The constructor writes a
 * configuration, starts a detached session and keeps any start failure in error_. Each later
 * method builds an argument list, which Run prefixes with the private socket and RunCapture spawns
 * and waits for. The waiting methods repeat such commands until the wanted state shows or a
 * steady-clock deadline passes. A command that fails yields an empty optional or an empty string.
 */
#include "support/tmux/tmux.hpp"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <thread>

extern char** environ;

namespace vesk::test {
namespace {

// Named in new-session and then used as the -t target, so both sides must agree on it.
constexpr const char* kSession = "vesk";
constexpr std::chrono::milliseconds kPollInterval{20};

// Runs a program without a shell and collects its standard output.
std::optional<std::string> RunCapture(const std::vector<std::string>& argv) {
  int out[2];
  if (pipe(out) != 0) return std::nullopt;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // These run in the child, in this order: standard output has to become the pipe before the
  // pipe's own descriptors are closed.
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  posix_spawn_file_actions_addclose(&actions, out[1]);
  std::vector<char*> args;
  // The pointers borrow from argv, which outlives the spawn; the cast is there because the spawn
  // call takes non-const pointers.
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent's write end has to go before the read loop: while it is open, read never reports
  // the end and the loop would hang.
  close(out[1]);
  std::string text;
  if (rc == 0) {
    char buf[4096];
    ssize_t n;
    while ((n = read(out[0], buf, sizeof buf)) > 0) text.append(buf, static_cast<size_t>(n));
  }
  close(out[0]);
  if (rc != 0) return std::nullopt;
  // The child is reaped only after its output has been read to the end. Waiting first could
  // deadlock, with the child blocked on a full pipe.
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
  }
  // Output counts only with exit status 0; whatever a failing or killed program printed is
  // dropped.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return text;
}

// Strips all trailing line ends, so that a printed "1\n" compares equal to "1".
std::string Chomp(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
  return s;
}

}  // namespace

// dir_ is declared before socket_, so the directory exists when the socket path is built from it.
Tmux::Tmux(const TmuxOptions& options) : socket_(dir_.Path() + "/tmux.sock") {
  // The inner scope closes the stream, which flushes the file before tmux is started to read it.
  const std::string conf = dir_.Path() + "/tmux.conf";
  {
    // Set before the program starts, so that even an instant exit leaves the pane readable.
    std::ofstream f(conf);
    // remain-on-exit is what WaitExit depends on: without it the pane would vanish with its
    // program. With the status line off, the pane gets all of options.height rows.
    f << "set -g remain-on-exit on\n"
      << "set -g status off\n"
      << "set -g default-terminal " << options.term << "\n"
      << "set -g history-limit 0\n";
  }
  std::vector<std::string> args = {"tmux",
                                   "-S",
                                   socket_,
                                   "-f",
                                   conf,
                                   "new-session",
                                   "-d",
                                   "-s",
                                   kSession,
                                   "-x",
                                   std::to_string(options.width),
                                   "-y",
                                   std::to_string(options.height)};
  if (!options.cwd.empty()) {
    args.insert(args.end(), {"-c", options.cwd});
  }
  for (const auto& [name, value] : options.env) {
    args.insert(args.end(), {"-e", name + "=" + value});
  }
  // The command goes last because tmux takes what follows its own options as the program to run.
  args.insert(args.end(), options.command.begin(), options.command.end());
  // Refused without starting anything, since tmux given no command would open its default shell
  // instead.
  if (options.command.empty()) {
    error_ = "tmux: no command";
  } else if (!RunCapture(args)) {
    error_ = "tmux new-session failed";
  }
}

// Runs before the members are destroyed, so the socket is still in place for kill-server. The
// result is ignored, as the server may never have started.
Tmux::~Tmux() {
  RunCapture({"tmux", "-S", socket_, "kill-server"});
}

std::optional<std::string> Tmux::Run(const std::vector<std::string>& args) const {
  std::vector<std::string> argv = {"tmux", "-S", socket_};
  argv.insert(argv.end(), args.begin(), args.end());
  return RunCapture(argv);
}

void Tmux::SendKeys(const std::vector<std::string>& keys) const {
  std::vector<std::string> args = {"send-keys", "-t", kSession};
  args.insert(args.end(), keys.begin(), keys.end());
  Run(args);
}

// With -l, "Enter" is typed as five letters instead of pressing the key.
void Tmux::SendText(std::string_view text) const {
  Run({"send-keys", "-t", kSession, "-l", std::string(text)});
}

void Tmux::SendBytes(std::string_view bytes) const {
  std::vector<std::string> args = {"send-keys", "-t", kSession, "-H"};
  // The unsigned type matters: byte 0xe4 formats as "e4", while a negative char would widen to
  // "ffffffe4" and be cut to "ff".
  for (unsigned char c : bytes) {
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02x", c);
    args.emplace_back(hex);
  }
  Run(args);
}

// Loads a named buffer, then pastes it; -p adds the paste brackets if the program asked for them,
// and -d deletes the buffer afterwards.
void Tmux::Paste(std::string_view text) const {
  Run({"set-buffer", "-b", "vesk-test", std::string(text)});
  Run({"paste-buffer", "-p", "-d", "-b", "vesk-test", "-t", kSession});
}

std::string Tmux::Capture() const {
  return Run({"capture-pane", "-p", "-t", kSession}).value_or("");
}

std::string Tmux::CaptureStyled() const {
  return Run({"capture-pane", "-p", "-e", "-t", kSession}).value_or("");
}

::testing::AssertionResult Tmux::WaitUntil(const std::function<bool(const std::string&)>& done,
                                           std::string_view what,
                                           std::chrono::milliseconds timeout) const {
  const auto deadline = Clock::now() + timeout;
  std::string screen;
  // The screen is checked before the clock, so even a zero timeout gets one look, and the message
  // shows the very screen that was last refused.
  while (true) {
    screen = Capture();
    if (done(screen)) return ::testing::AssertionSuccess();
    if (Clock::now() >= deadline) break;
    std::this_thread::sleep_for(kPollInterval);
  }
  return ::testing::AssertionFailure() << "timed out waiting for " << what << "; the screen:\n"
                                       << screen;
}

::testing::AssertionResult Tmux::WaitFor(std::string_view text,
                                         std::chrono::milliseconds timeout) const {
  // Rows are separated by line feeds, so text that wraps onto a second row is not found.
  return WaitUntil([&](const std::string& s) { return s.find(text) != std::string::npos; },
                   "\"" + std::string(text) + "\"", timeout);
}

std::string Tmux::Format(std::string_view format) const {
  return Chomp(Run({"display-message", "-p", "-t", kSession, std::string(format)}).value_or(""));
}

::testing::AssertionResult Tmux::WaitForFormat(std::string_view format, std::string_view want,
                                               std::chrono::milliseconds timeout) const {
  const auto deadline = Clock::now() + timeout;
  std::string got;
  while (true) {
    got = Format(format);
    if (got == want) return ::testing::AssertionSuccess();
    if (Clock::now() >= deadline) break;
    std::this_thread::sleep_for(kPollInterval);
  }
  return ::testing::AssertionFailure()
         << format << " is \"" << got << "\", want \"" << want << "\"; the screen:\n"
         << Capture();
}

void Tmux::Resize(int width, int height) const {
  Run({"resize-window", "-t", kSession, "-x", std::to_string(width), "-y", std::to_string(height)});
}

std::string Tmux::PaneTty() const {
  return Format("#{pane_tty}");
}

std::string Tmux::TtyMode() const {
  // stty is no tmux command, so this bypasses Run and its socket arguments.
  return Chomp(RunCapture({"stty", "-g", "-F", PaneTty()}).value_or(""));
}

std::optional<int> Tmux::WaitExit(std::chrono::milliseconds timeout) const {
  // One deadline covers both phases: if the pane dies 9 s into a 10 s timeout, about 1 s remains
  // for its status to appear.
  const auto deadline = Clock::now() + timeout;
  if (!WaitForFormat("#{pane_dead}", "1", timeout)) return std::nullopt;
  // The pane may be marked dead a moment before its status is known.
  for (;;) {
    const std::string status = Format("#{pane_dead_status}");
    if (!status.empty()) return std::stoi(status);
    if (Clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

}  // namespace vesk::test
