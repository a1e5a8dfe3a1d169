#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <string>
#include <utility>

namespace vesk::test {

// `vesk connect` with its input closed: what it printed and its exit status.
inline std::pair<std::string, int> RunConnect(const std::string& home, const std::string& id) {
  const std::string cmd =
      "HOME='" + home + "' '" VESK_BINARY "' connect " + id + " </dev/null 2>&1";
  FILE* pipe = ::popen(cmd.c_str(), "r");
  std::string out;
  char buf[512];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, pipe)) > 0;) out.append(buf, n);
  const int status = ::pclose(pipe);
  return {out, WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status)};
}

}  // namespace vesk::test
