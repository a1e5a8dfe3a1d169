#include "console/prompter.hpp"

#include <algorithm>
#include <cctype>

#include "base/visible_text.hpp"
#include "console/no_echo.hpp"
#include "console/print.hpp"

namespace vesk::console {
namespace {

// The input ended at a question. No session has run then, so this is a failed attempt, not the
// end of a session's own stream.
Error Unanswered(const Error& err) {
  if (!err.Is(ErrorKind::kEndOfInput)) return err;
  return Error("输入已结束,没有得到回答", ErrorKind::kNoAnswer);
}

}  // namespace

void TerminalPrompter::Say(const std::string& prompt) const {
  // Questions carry server text (keyboard-interactive) and hand-edited names; neither may
  // drive the console. Nowhere left to show the prompt: the answer is still read.
  PrintTo(err_fd_, VisibleText(prompt, LineBreaks::kKeep));
}

bool TerminalPrompter::Confirm(const std::string& question) {
  Say(question + " [y/N]: ");
  auto line = in_.ReadLine();
  if (!line) {
    Say("\n");  // nothing typed ended the line
    return false;
  }
  auto is_blank = [](unsigned char c) { return std::isspace(c) != 0; };
  std::string answer = *line;
  answer.erase(answer.begin(), std::find_if_not(answer.begin(), answer.end(), is_blank));
  answer.erase(std::find_if_not(answer.rbegin(), answer.rend(), is_blank).base(), answer.end());
  std::transform(answer.begin(), answer.end(), answer.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return answer == "y" || answer == "yes";
}

Result<std::string> TerminalPrompter::Line(const std::string& prompt) {
  Say(prompt);
  auto line = in_.ReadLine();
  if (!line) {
    Say("\n");
    return Fail(Unanswered(line.error()));
  }
  while (!line->empty() && (line->back() == '\n' || line->back() == '\r')) line->pop_back();
  return line;
}

void TerminalPrompter::Tell(const std::string& text) { Say(text); }

Result<std::string> TerminalPrompter::Secret(const std::string& prompt) {
  Say(prompt);
  auto secret = ReadLineNoEcho(console_fd_);
  Say("\n");
  if (!secret) return Fail(Unanswered(secret.error()));
  return secret;
}

std::unique_ptr<TerminalPrompter> NewTerminalPrompter(LineReader& in) {
  return std::make_unique<TerminalPrompter>(in);
}

}  // namespace vesk::console
