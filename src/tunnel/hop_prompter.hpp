#pragma once

#include <string>

#include "console/prompter.hpp"

namespace vesk::tunnel {

// Asks through another prompter with every question led by the connection it is about
// ("[跳板机 bastion ops@203.0.113.7:22] "), so that along a chain the user always knows whose
// password, passphrase or host key is asked for, and whose server notice is shown.
class HopPrompter : public console::Prompter {
 public:
  HopPrompter(console::Prompter& inner, std::string label)
      : inner_(inner), lead_("[" + std::move(label) + "] ") {}

  bool Confirm(const std::string& question) override { return inner_.Confirm(lead_ + question); }
  Result<std::string> Line(const std::string& prompt) override {
    return inner_.Line(lead_ + prompt);
  }
  Result<std::string> Secret(const std::string& prompt) override {
    return inner_.Secret(lead_ + prompt);
  }
  void Tell(const std::string& text) override { inner_.Tell(lead_ + text); }

 private:
  console::Prompter& inner_;
  std::string lead_;
};

}  // namespace vesk::tunnel
