#include "ssh/called_back.hpp"

namespace vesk::ssh {
namespace {

// libssh is used from one thread at a time, but not always the same one.
thread_local int depth = 0;

}  // namespace

CalledBack::CalledBack() {
  ++depth;
}

CalledBack::~CalledBack() {
  --depth;
}

bool CalledBack::Inside() {
  return depth > 0;
}

}  // namespace vesk::ssh
