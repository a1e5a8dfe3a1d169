#include "tunnel/target_dials.hpp"

#include <chrono>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "console/wake_signal.hpp"

namespace vesk::tunnel {
namespace {

constexpr auto kTargetDialLimit = std::chrono::seconds(10);
constexpr auto kTargetKeepIdle = std::chrono::seconds(30);
constexpr size_t kMostPending = 64;

}  // namespace

using Finished = std::vector<std::pair<TargetDials::Id, Result<net::TcpSocket>>>;

// What the dialing threads and the loop share; it lives as long as the last of them.
struct TargetDials::Shared {
  std::mutex mutex;
  bool abandoned = false;
  Finished finished;
  std::unique_ptr<console::WakeSignal> wake;
};

TargetDials::TargetDials(ssh::EventLoop& loop, Dialed dialed)
    : loop_(loop), dialed_(std::move(dialed)) {}

TargetDials::~TargetDials() {
  if (!shared_) return;
  loop_.Unwatch(shared_->wake->Handle());
  Finished unclaimed;
  {
    const std::lock_guard lock(shared_->mutex);
    shared_->abandoned = true;
    unclaimed.swap(shared_->finished);
  }
  for (const auto& [id, socket] : unclaimed) {
    if (socket) net::CloseSocket(*socket);
  }
}

std::optional<TargetDials::Id> TargetDials::Start(std::string host, uint16_t port) {
  if (pending_ >= kMostPending) return std::nullopt;
  if (!shared_) {
    auto wake = console::WakeSignal::Open();
    if (!wake) return std::nullopt;
    shared_ = std::make_shared<Shared>();
    shared_->wake = std::move(*wake);
    loop_.Watch(shared_->wake->Handle(), false, [this] { Collect(); });
  }
  const Id id = next_++;
  auto dial = [shared = shared_, id, host = std::move(host), port] {
    auto socket = net::DialTcp(host, std::to_string(port), kTargetDialLimit, kTargetKeepIdle);
    const std::lock_guard lock(shared->mutex);
    if (shared->abandoned) {
      if (socket) net::CloseSocket(*socket);
      return;
    }
    shared->finished.emplace_back(id, std::move(socket));
    shared->wake->Raise();
  };
  try {
    std::thread(std::move(dial)).detach();
  } catch (const std::system_error&) {
    return std::nullopt;
  }
  ++pending_;
  return id;
}

void TargetDials::Collect() {
  shared_->wake->Clear();
  Finished finished;
  {
    const std::lock_guard lock(shared_->mutex);
    finished.swap(shared_->finished);
  }
  for (auto& [id, socket] : finished) {
    --pending_;
    dialed_(id, std::move(socket));
  }
}

}  // namespace vesk::tunnel
