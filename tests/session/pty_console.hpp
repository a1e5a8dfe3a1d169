#pragma once

#include <chrono>
#include <mutex>
#include <string>
#include <thread>

#include "console/console.hpp"

namespace vesk::test {

// A pseudo-terminal standing in for the user's console: the code under test gets the slave
// side, the test types into and reads from the master side. Everything shown is collected by
// a reader thread, so the slave's writes never block on a full buffer.
class PtyConsole {
 public:
  explicit PtyConsole(console::Size size = {80, 24});
  PtyConsole(const PtyConsole&) = delete;
  PtyConsole& operator=(const PtyConsole&) = delete;
  ~PtyConsole();

  console::Console Console() const { return {slave_, slave_, slave_}; }
  int Slave() const { return slave_; }
  void Type(const std::string& bytes) const;
  void Resize(console::Size size) const;
  // Everything shown so far.
  std::string Shown() const;
  // Waits until the shown text contains `text`; returns whether it did before the timeout.
  bool WaitShown(const std::string& text,
                 std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;

 private:
  int master_ = -1;
  int slave_ = -1;
  mutable std::mutex mu_;
  std::string shown_;
  std::thread reader_;
};

}  // namespace vesk::test
