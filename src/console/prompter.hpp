#pragma once

#include <memory>
#include <string>

#include "base/error.hpp"
#include "console/line_reader.hpp"

namespace vesk::console {

// The session runner's console questions; dialing, authentication and the host-key check ask
// only through this.
class Prompter {
 public:
  virtual ~Prompter() = default;
  // True for "y" or "yes" (any case, blanks around); everything else, end of input included, is no.
  virtual bool Confirm(const std::string& question) = 0;
  // One line without its line break; at end of input an error of kind kNoAnswer.
  virtual Result<std::string> Line(const std::string& prompt) = 0;
  // One line typed on the console without echo; at end of input an error of kind kNoAnswer.
  virtual Result<std::string> Secret(const std::string& prompt) = 0;
  // Text that asks nothing, such as a server's notice in a round without questions.
  virtual void Tell(const std::string& text) = 0;
};

// Asks on standard error, answers Confirm and Line from the buffered reader and reads secrets
// from the console directly, so text typed ahead into the buffer never becomes a secret.
// Control characters in a question are shown as visible escapes; line breaks stay.
class TerminalPrompter : public Prompter {
 public:
  // `err_fd` and `console_fd` are standard error and standard input outside tests.
  explicit TerminalPrompter(LineReader& in, int err_fd = 2, int console_fd = 0)
      : in_(in), err_fd_(err_fd), console_fd_(console_fd) {}

  bool Confirm(const std::string& question) override;
  Result<std::string> Line(const std::string& prompt) override;
  Result<std::string> Secret(const std::string& prompt) override;
  void Tell(const std::string& text) override;

 private:
  void Say(const std::string& prompt) const;

  LineReader& in_;
  int err_fd_;
  int console_fd_;
};

std::unique_ptr<TerminalPrompter> NewTerminalPrompter(LineReader& in);

}  // namespace vesk::console
