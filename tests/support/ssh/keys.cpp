/*
 * Runs command-line tools for the tests, creates key pairs with ssh-keygen and finds unused
 * loopback ports. MakeKey goes through RunProgram, which waits for the tool and reduces its end to
 * one number.
 */
#include "support/ssh/keys.hpp"

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace vesk::test {

int RunProgram(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  // The pointers refer to argv's own strings, which outlive the exec call; execvp takes non-const
  // pointers but does not modify the text.
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    // Keep the test's stdout clean for gtest; tools' chatter goes to stderr.
    dup2(2, 1);
    execvp(args[0], args.data());
    _exit(127);
  }
  int status = 0;
  // Repeats the wait when a signal interrupts it.
  while (waitpid(pid, &status, 0) < 0) {
  }
  // A tool killed by signal 9 gives 128 + 9 = 137; one that could not be executed gives 127.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

KeyFiles MakeKey(const std::string& dir, const std::string& name, std::string_view type,
                 std::string_view passphrase, bool pem) {
  KeyFiles k;
  k.private_path = dir + "/" + name;
  k.public_path = k.private_path + ".pub";
  std::vector<std::string> argv{"ssh-keygen", "-q",
                                "-t",         std::string(type),
                                "-f",         k.private_path,
                                "-N",         std::string(passphrase),
                                "-C",         name};
  if (type == "rsa") argv.insert(argv.end(), {"-b", "2048"});
  if (pem) argv.insert(argv.end(), {"-m", "PEM"});
  if (RunProgram(argv) != 0) throw std::runtime_error("ssh-keygen failed for " + k.private_path);
  // ssh-keygen writes the public key beside the private one, as a single line.
  std::ifstream in(k.public_path);
  std::getline(in, k.public_line);
  return k;
}

int FreePort() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    if (fd >= 0) close(fd);
    throw std::runtime_error("no free port");
  }
  // Closing the socket frees the chosen port for the caller to bind.
  close(fd);
  return ntohs(addr.sin_port);
}

}  // namespace vesk::test
