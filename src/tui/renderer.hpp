#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace vesk::tui {

// Draws views on a full-screen terminal, writing only the lines that changed since the last
// frame. A view taller than the terminal shows its last lines; a line wider than the terminal
// is cut at its width with its styles closed, never wrapped. Each frame is one write.
class Renderer {
 public:
  using Writer = std::function<void(std::string_view)>;

  explicit Renderer(Writer writer) : writer_(std::move(writer)) {}

  // A new terminal size; the next frame redraws everything.
  void Resize(int width, int height);
  // Forget what the screen shows (after another program used it); the next frame clears and
  // redraws everything.
  void Repaint();
  void Render(std::string_view view);

 private:
  Writer writer_;
  int width_ = 0;
  int height_ = 0;
  bool repaint_ = true;
  std::vector<std::string> shown_;
};

}  // namespace vesk::tui
