#include <signal.h>

#include <array>
#include <atomic>
#include <cstdlib>

#include "platform/signal_cleanup.hpp"

namespace vesk::platform {
namespace {

constexpr std::array kEndingSignals{SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGABRT,
                                    SIGSEGV, SIGBUS, SIGFPE, SIGILL};

// Fixed storage: the handler can neither allocate nor lock. A handful of owners nest at most
// (the session's raw mode with its output flags, or the manager's screen).
struct Slot {
  std::atomic<SignalCleanupFn> fn{nullptr};
  void* context = nullptr;
};
std::array<Slot, 8> g_slots;
int g_registered = 0;

std::array<struct sigaction, kEndingSignals.size()> g_previous;
std::array<bool, kEndingSignals.size()> g_handled{};

void RunCleanupsAndPassOn(int sig) {
  for (auto it = g_slots.rbegin(); it != g_slots.rend(); ++it) {
    const SignalCleanupFn fn = it->fn.load();
    if (fn != nullptr) fn(it->context);
  }
  for (size_t i = 0; i < kEndingSignals.size(); ++i) {
    if (kEndingSignals[i] == sig) sigaction(sig, &g_previous[i], nullptr);
  }
  // Blocked until the handler returns; then the previous action takes it.
  raise(sig);
}

void InstallHandler() {
  struct sigaction action {};
  action.sa_handler = RunCleanupsAndPassOn;
  sigemptyset(&action.sa_mask);
  for (size_t i = 0; i < kEndingSignals.size(); ++i) {
    sigaction(kEndingSignals[i], nullptr, &g_previous[i]);
    g_handled[i] = g_previous[i].sa_handler != SIG_IGN;
    if (g_handled[i]) sigaction(kEndingSignals[i], &action, nullptr);
  }
}

void RemoveHandler() {
  for (size_t i = 0; i < kEndingSignals.size(); ++i) {
    if (g_handled[i]) sigaction(kEndingSignals[i], &g_previous[i], nullptr);
    g_handled[i] = false;
  }
}

}  // namespace

SignalCleanup::SignalCleanup(SignalCleanupFn fn, void* context) : slot_(0) {
  while (g_slots[static_cast<size_t>(slot_)].fn.load() != nullptr) {
    // More nested owners than slots is a programming error, not a runtime condition.
    if (++slot_ == static_cast<int>(g_slots.size())) std::abort();
  }
  Slot& slot = g_slots[static_cast<size_t>(slot_)];
  slot.context = context;
  slot.fn.store(fn);  // published after its context: the handler never sees half a slot
  if (g_registered++ == 0) InstallHandler();
}

SignalCleanup::~SignalCleanup() {
  g_slots[static_cast<size_t>(slot_)].fn.store(nullptr);
  if (--g_registered == 0) RemoveHandler();
}

}  // namespace vesk::platform
