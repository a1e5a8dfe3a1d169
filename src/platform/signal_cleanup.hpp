#pragma once

namespace vesk::platform {

// Work that must happen even when a signal ends the process: giving a terminal its mode back,
// a descriptor its flags. The signals are the ones that end a process from outside (SIGTERM,
// SIGHUP, SIGINT, SIGQUIT) or from a crash (SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL). A signal
// that is ignored when the first cleanup is registered stays ignored (nohup). After the cleanups
// the signal goes on to whatever handled it before: the default action, or a sanitizer's report.
//
// Cleanups run in the handler: only async-signal-safe calls. The last one registered runs
// first. Register and unregister from one thread.
using SignalCleanupFn = void (*)(void* context);

class SignalCleanup {
 public:
  SignalCleanup(SignalCleanupFn fn, void* context);
  SignalCleanup(const SignalCleanup&) = delete;
  SignalCleanup& operator=(const SignalCleanup&) = delete;
  ~SignalCleanup();

 private:
  int slot_;
};

}  // namespace vesk::platform
