#include "support/ssh/sshd.hpp"

#include <arpa/inet.h>
#include <crypt.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace vesk::test {
namespace {

bool Accepts(int port) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bool ok = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  close(fd);
  return ok;
}

// A file that cannot be opened gives an empty string, not an error; SessionProcesses relies on
// this for a process that has just exited.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A copy of /etc/shadow in which `user` has `password`.
std::string ShadowWithPassword(const std::string& user, const std::string& password) {
  const char* hash = crypt(password.c_str(), "$6$vesktest$");
  if (hash == nullptr || hash[0] == '*') throw std::runtime_error("crypt failed");
  std::istringstream in(ReadAll("/etc/shadow"));
  std::string out;
  bool found = false;
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with(user + ":")) {
      // Replaces only the second field: in "ann:!:19000:" with user "ann" the search starts at 4
      // and finds the colon at 5, so ":19000:" is kept after the new hash.
      const size_t end = line.find(':', user.size() + 1);
      line = user + ":" + hash + line.substr(end);
      found = true;
    }
    out += line + "\n";
  }
  if (!found) throw std::runtime_error("no shadow entry for " + user);
  return out;
}

}  // namespace

Sshd::Sshd(std::string_view host_key_type, const std::string& password,
           const std::string& extra_config) {
  const passwd* pw = getpwuid(geteuid());
  if (pw == nullptr) throw std::runtime_error("unknown current user");
  user_ = pw->pw_name;
  // sshd insists on its privilege separation directory even when it never drops privileges.
  mkdir("/run/sshd", 0755);

  KeyFiles host = MakeKey(Dir(), "host_key", host_key_type);
  host_key_ = host.public_line.substr(0, host.public_line.rfind(' '));
  std::ofstream(Dir() + "/authorized_keys").flush();
  const std::string shadow = Dir() + "/shadow";
  if (!password.empty()) std::ofstream(shadow) << ShadowWithPassword(user_, password);
  const char* passwords = password.empty() ? "no" : "yes";

  // A free port may be taken between the probe and sshd's bind; try a few.
  for (int attempt = 0; attempt < 5; ++attempt) {
    port_ = FreePort();
    const std::string config = Dir() + "/sshd_config";
    std::ofstream(config) << "Port " << port_ << "\n"
                          << "ListenAddress 127.0.0.1\n"
                          << "HostKey " << host.private_path << "\n"
                          << "AuthorizedKeysFile " << Dir() << "/authorized_keys\n"
                          << "PidFile " << Dir() << "/sshd.pid\n"
                          << "PermitRootLogin " << (password.empty() ? "prohibit-password" : "yes")
                          << "\n"
                          << "StrictModes no\n"
                          << "UsePAM no\n"
                          << "PubkeyAuthentication yes\n"
                          << "PasswordAuthentication " << passwords << "\n"
                          << "KbdInteractiveAuthentication no\n"
                          // A test may ask for another level; sshd keeps the first it reads.
                          << (extra_config.find("LogLevel") == std::string::npos
                                  ? "LogLevel VERBOSE\n"
                                  : "")
                          << extra_config;
    const std::string log = Dir() + "/sshd.log";
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
      int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
      dup2(fd, 1);
      dup2(fd, 2);
      int nul = open("/dev/null", O_RDONLY);
      dup2(nul, 0);
      if (password.empty()) {
        execl("/usr/sbin/sshd", "/usr/sbin/sshd", "-D", "-e", "-f", config.c_str(), nullptr);
      } else {
        execl("/usr/bin/unshare", "unshare", "--mount", "--propagation", "private", "--", "/bin/sh",
              "-c", "mount --bind \"$1\" /etc/shadow && exec /usr/sbin/sshd -D -e -f \"$2\"", "sh",
              shadow.c_str(), config.c_str(), nullptr);
      }
      _exit(127);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        break;
      }
      if (Accepts(port_)) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
      pid_ = -1;
    }
  }
  throw std::runtime_error("sshd did not start: " + Log());
}

Sshd::~Sshd() {
  // pid_ must be positive here, since kill with -1 addresses every process the user may signal.
  // The wait ends before dir_ is destroyed, so the listener is gone when its files are removed.
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
}

void Sshd::Authorize(const std::string& public_line) {
  std::ofstream(Dir() + "/authorized_keys", std::ios::app) << public_line << "\n";
}

// Walks the process tree breadth first; found grows while the loop runs over it, hence the index.
// With sshd 100, its child 120 and that one's child 130, it becomes {100, 120, 130} and the result
// is {120, 130}.
std::vector<pid_t> Sshd::SessionProcesses() const {
  std::vector<pid_t> found{pid_};
  for (size_t i = 0; i < found.size(); ++i) {
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
      const std::string name = entry.path().filename();
      if (name.find_first_not_of("0123456789") != std::string::npos) continue;
      // The parent is the fourth field, after the command in parentheses.
      const std::string stat = ReadAll(entry.path().string() + "/stat");
      // The command may itself contain a parenthesis, so the last one counts: "42 (a) b) S 7"
      // leaves "S 7", parent 7.
      const size_t close = stat.rfind(')');
      if (close == std::string::npos) continue;
      std::istringstream fields(stat.substr(close + 2));
      char state = 0;
      pid_t parent = 0;
      fields >> state >> parent;
      if (parent == found[i]) found.push_back(std::stoi(name));
    }
  }
  found.erase(found.begin());
  return found;
}

std::string Sshd::Log() const {
  return ReadAll(Dir() + "/sshd.log");
}

}  // namespace vesk::test
