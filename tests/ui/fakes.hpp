#pragma once

#include <atomic>
#include <future>
#include <map>
#include <optional>
#include <string>

#include "secrets/backend.hpp"
#include "store/store.hpp"

namespace vesk::ui::test {

// Holds a worker inside a fake until the test opens it, so that the manager can be driven while
// its work is still running. Open by default.
class Gate {
 public:
  void Close() {
    open_ = std::promise<void>();
    opened_ = open_.get_future().share();
  }
  void Open() { open_.set_value(); }
  void Pass() const { opened_.wait(); }

 private:
  std::promise<void> open_;
  std::shared_future<void> opened_ = [this] {
    open_.set_value();
    return open_.get_future().share();
  }();
};

// Catches two threads inside the fakes at once: the manager must leave them to its worker.
class UseCheck {
 public:
  class Scope {
   public:
    explicit Scope(const UseCheck& check) : check_(check) {
      if (check_.inside_.exchange(true)) check_.overlapped_ = true;
    }
    ~Scope() { check_.inside_ = false; }
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

   private:
    const UseCheck& check_;
  };
  bool Overlapped() const { return overlapped_; }

 private:
  mutable std::atomic<bool> inside_ = false;
  mutable std::atomic<bool> overlapped_ = false;
};

// The settings file in memory. `load_error` and `write_error` make every read or write fail with
// their text.
class MemorySettings : public store::Settings {
 public:
  Result<store::Config> Load() const override {
    UseCheck::Scope scope(use);
    if (load_error) return Fail(Error(*load_error));
    return saved;
  }
  Result<void> Save(store::Config& cfg) const override {
    UseCheck::Scope scope(use);
    gate.Pass();
    cfg.Version = 1;
    if (write_error) return Fail(Error(*write_error));
    saved = cfg;
    return {};
  }
  Result<void> Update(store::Config& cfg,
                      const std::function<void(store::Config&)>& change) const override {
    change(cfg);
    return Save(cfg);
  }

  mutable store::Config saved{.Version = 1, .Connections = {}};
  std::optional<std::string> load_error;
  std::optional<std::string> write_error;
  Gate gate;
  UseCheck use;
};

// A secret store in memory, locked behind `master` until unlocked (no store at all while
// `master` is empty). `put_error` makes every Put fail; `unlock_notice` is what a successful
// Unlock has to tell once.
class MemorySecrets : public secrets::Backend {
 public:
  Result<void> Delete(const std::string& ref) override {
    UseCheck::Scope scope(use);
    gate.Pass();
    if (Locked()) return Fail(secrets::ErrSecretLocked());
    stored.erase(ref);
    return {};
  }
  Result<std::string> Get(const std::string& ref) override {
    UseCheck::Scope scope(use);
    if (Locked()) return Fail(secrets::ErrSecretLocked());
    const auto it = stored.find(ref);
    if (it == stored.end()) return Fail(secrets::ErrSecretNotFound());
    return it->second;
  }
  bool HasStore() const override { return !master.empty(); }
  bool Locked() const override { return !unlocked; }
  std::string Name() const override { return "内存"; }
  Result<void> Put(const std::string& ref, const std::string& secret) override {
    UseCheck::Scope scope(use);
    gate.Pass();
    if (Locked()) return Fail(secrets::ErrSecretLocked());
    if (put_error) return Fail(Error(*put_error));
    stored[ref] = secret;
    return {};
  }
  Result<void> Unlock(const std::string& master_password) override {
    UseCheck::Scope scope(use);
    gate.Pass();
    if (master.empty()) {
      if (setup_error) return Fail(Error(*setup_error));
      master = master_password;
    } else if (master_password != master) {
      return Fail(secrets::ErrWrongMasterPassword());
    }
    unlocked = true;
    return {};
  }
  std::string TakeUnlockNotice() override { return std::exchange(unlock_notice, {}); }

  std::map<std::string, std::string> stored;
  std::string master;
  bool unlocked = false;
  std::optional<std::string> put_error;
  std::optional<std::string> setup_error;
  std::string unlock_notice;
  Gate gate;
  UseCheck use;
};

}  // namespace vesk::ui::test
