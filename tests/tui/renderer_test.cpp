#include "tui/renderer.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vesk::tui {
namespace {

constexpr std::string_view kBegin = "\x1b[?2026h";
constexpr std::string_view kEnd = "\x1b[?2026l";
constexpr std::string_view kClear = "\x1b[H\x1b[2J";

class RendererTest : public ::testing::Test {
 protected:
  // The bytes of the last frame, without the synchronised-output brackets.
  std::string Frame(std::string_view view) {
    const size_t before = frames_.size();
    renderer_.Render(view);
    if (frames_.size() == before) return "(nothing)";
    std::string f = frames_.back();
    EXPECT_TRUE(f.starts_with(kBegin) && f.ends_with(kEnd)) << f;
    return f.substr(kBegin.size(), f.size() - kBegin.size() - kEnd.size());
  }

  std::vector<std::string> frames_;
  Renderer renderer_{[this](std::string_view b) { frames_.emplace_back(b); }};
};

TEST_F(RendererTest, FirstFrameDrawsEverythingThenOnlyChangedLines) {
  renderer_.Resize(10, 5);
  EXPECT_EQ(Frame("one\ntwo\nthree"),
            std::string(kClear) + "\x1b[1;1Hone\x1b[K\x1b[2;1Htwo\x1b[K\x1b[3;1Hthree\x1b[K");
  EXPECT_EQ(Frame("one\nTWO\nthree"), "\x1b[2;1HTWO\x1b[K");
  EXPECT_EQ(Frame("one\nTWO\nthree"), "(nothing)");
  // Fewer lines: the ones left over are erased.
  EXPECT_EQ(Frame("one"), "\x1b[2;1H\x1b[2K\x1b[3;1H\x1b[2K");
  EXPECT_EQ(Frame("one\n\nnew"), "\x1b[2;1H\x1b[K\x1b[3;1Hnew\x1b[K");
}

TEST_F(RendererTest, NeverMoreLinesThanTheTerminalHas) {
  renderer_.Resize(10, 2);
  // The last lines stay: they hold the key help.
  EXPECT_EQ(Frame("a\nb\nc\nd"), std::string(kClear) + "\x1b[1;1Hc\x1b[K\x1b[2;1Hd\x1b[K");
}

TEST_F(RendererTest, WideLinesAreCutAtTheWidthWithStylesClosed) {
  renderer_.Resize(8, 3);
  // A line exactly as wide as the terminal gets no erase: it would wipe the last cell.
  EXPECT_EQ(Frame("12345678\n\x1b[48;5;236m123456789\x1b[0m\n名称名称名"),
            std::string(kClear) + "\x1b[1;1H12345678" + "\x1b[2;1H\x1b[48;5;236m12345678\x1b[0m" +
                "\x1b[3;1H名称名称");
}

TEST_F(RendererTest, ResizeAndRepaintRedrawEverything) {
  renderer_.Resize(10, 5);
  Frame("a\nb");
  renderer_.Repaint();
  EXPECT_EQ(Frame("a\nb"), std::string(kClear) + "\x1b[1;1Ha\x1b[K\x1b[2;1Hb\x1b[K");
  renderer_.Resize(3, 5);
  EXPECT_EQ(Frame("abcdef\nb"), std::string(kClear) + "\x1b[1;1Habc\x1b[2;1Hb\x1b[K");
}

}  // namespace
}  // namespace vesk::tui
