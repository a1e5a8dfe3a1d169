/*
 * Answers from the password database entry of the effective user ID, which the home directory
 * needs only when HOME is unset or empty.
 */
#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "platform/user.hpp"

namespace vesk::platform {
namespace {

// The result points to `entry`, whose strings lie in `buf`, so both must outlive it; callers copy
// the text out before returning.
Result<passwd*> OwnEntry(passwd& entry, std::vector<char>& buf) {
  passwd* found = nullptr;
  const int rc = ::getpwuid_r(::geteuid(), &entry, buf.data(), buf.size(), &found);
  if (found == nullptr) {
    // An ID without an entry gives rc 0 and a null result, so only a nonzero rc holds an errno
    // value.
    if (rc != 0) return Fail(Error::FromErrno(rc, "getpwuid"));
    return Fail("user: unknown userid " + std::to_string(::geteuid()));
  }
  return found;
}

}  // namespace

Result<std::string> HomeDir() {
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') return home;
  passwd entry{};
  std::vector<char> buf(16384);
  auto own = OwnEntry(entry, buf);
  if (!own) return Fail(Error::Wrap(own.error(), "$HOME is not defined: %w"));
  if ((*own)->pw_dir == nullptr || *(*own)->pw_dir == '\0') return Fail("$HOME is not defined");
  return std::string((*own)->pw_dir);
}

Result<std::string> LoginName() {
  passwd entry{};
  std::vector<char> buf(16384);
  auto own = OwnEntry(entry, buf);
  if (!own) return Fail(own.error());
  return std::string((*own)->pw_name != nullptr ? (*own)->pw_name : "");
}

}  // namespace vesk::platform
