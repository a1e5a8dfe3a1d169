#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>

#include "platform/interrupt.hpp"

namespace vesk::platform {
namespace {

std::atomic<bool> interrupted{false};
int wake[2] = {-1, -1};
struct sigaction before {};

void OnInterrupt(int) {
  interrupted = true;
  const char byte = 1;
  // A full pipe already wakes the loop.
  (void)!write(wake[1], &byte, 1);
}

}  // namespace

InterruptWatch::InterruptWatch() {
  interrupted = false;
  if (pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) wake[0] = wake[1] = -1;
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGINT, &action, &before);
}

InterruptWatch::~InterruptWatch() {
  sigaction(SIGINT, &before, nullptr);
  for (int& fd : wake) {
    if (fd >= 0) close(fd);
    fd = -1;
  }
}

bool InterruptWatch::Interrupted() const {
  return interrupted;
}

WaitHandle InterruptWatch::Handle() const {
  return wake[0];
}

}  // namespace vesk::platform
