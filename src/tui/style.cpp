/*
 * Turns text and a Style into lines carrying ANSI escape sequences. Render splits the text at
 * newlines, wraps and pads each line if a width is set, then wraps it in the sequence built by
 * Open and a reset, and adds the padding around it. Open gets its colour codes from AddColor,
 * which writes palette indices directly or maps them to the nearest of 16 basic colours. The
 * profile that decides this is shared by the process in an atomic, detected on first use unless it
 * was set before.
 */
#include "tui/style.hpp"

#include <array>
#include <atomic>
#include <cstdlib>
#include <vector>

#include "tui/text.hpp"

namespace vesk::tui {
namespace {

constexpr const char* kReset = "\x1b[0m";

struct Rgb {
  int r, g, b;
};

// xterm's values for the 16 basic colours.
constexpr std::array<Rgb, 16> kBasic = {{{0, 0, 0},
                                         {205, 0, 0},
                                         {0, 205, 0},
                                         {205, 205, 0},
                                         {0, 0, 238},
                                         {205, 0, 205},
                                         {0, 205, 205},
                                         {229, 229, 229},
                                         {127, 127, 127},
                                         {255, 0, 0},
                                         {0, 255, 0},
                                         {255, 255, 0},
                                         {92, 92, 255},
                                         {255, 0, 255},
                                         {0, 255, 255},
                                         {255, 255, 255}}};

// Expects an index of 0 or more; AddColor drops negative ones first. From 16 to 231 the index is a
// 6x6x6 cube with blue changing fastest: 39 gives i = 23, so levels 0, 3 and 5, which is {0, 175,
// 255}. From 232 on it is a grey ramp.
Rgb PaletteRgb(int index) {
  if (index < 16) return kBasic[static_cast<size_t>(index)];
  if (index < 232) {
    static constexpr int kLevels[] = {0, 95, 135, 175, 215, 255};
    const int i = index - 16;
    return {kLevels[i / 36], kLevels[(i / 6) % 6], kLevels[i % 6]};
  }
  const int grey = 8 + 10 * (index - 232);
  return {grey, grey, grey};
}

// Picks the smallest squared RGB distance; on a tie the lower index stays. Index 39 is 3400 from
// colour 6 and 6400 from colour 14, so it becomes 6.
int NearestBasic(int index) {
  if (index < 16) return index;
  const Rgb c = PaletteRgb(index);
  int best = 0;
  long best_dist = -1;
  for (int i = 0; i < 16; ++i) {
    const Rgb b = kBasic[static_cast<size_t>(i)];
    const long d = long(c.r - b.r) * (c.r - b.r) + long(c.g - b.g) * (c.g - b.g) +
                   long(c.b - b.b) * (c.b - b.b);
    if (best_dist < 0 || d < best_dist) {
      best = i;
      best_dist = d;
    }
  }
  return best;
}

void AddColor(std::string& sgr, int index, bool background, ColorProfile profile) {
  if (index < 0 || profile == ColorProfile::kNoColor) return;
  // Parameters share one sequence, so bold with foreground 39 becomes "1;38;5;39".
  if (!sgr.empty()) sgr += ';';
  if (profile == ColorProfile::kAnsi256) {
    sgr += background ? "48;5;" : "38;5;";
    sgr += std::to_string(index);
    return;
  }
  const int basic = NearestBasic(index);
  // Colours 8 to 15 have codes of their own 60 above the first eight: foreground 9 gives 90 + 1 =
  // 91.
  const int base = (background ? 40 : 30) + (basic >= 8 ? 60 : 0);
  sgr += std::to_string(base + basic % 8);
}

// The views point into `text`. Empty text yields one empty line, and a trailing newline yields an
// empty last line.
std::vector<std::string_view> Lines(std::string_view text) {
  std::vector<std::string_view> out;
  while (true) {
    const size_t nl = text.find('\n');
    out.push_back(text.substr(0, nl));
    if (nl == std::string_view::npos) return out;
    text.remove_prefix(nl + 1);
  }
}

// A ColorProfile as an int, or -1 while none has been detected or set.
std::atomic<int> g_profile{-1};

}  // namespace

ColorProfile DetectColorProfile(const char* term, const char* colorterm, const char* no_color) {
  const std::string_view t = term == nullptr ? "" : term;
  const std::string_view ct = colorterm == nullptr ? "" : colorterm;
  // Checked first, so NO_COLOR or a missing TERM wins over COLORTERM. An empty NO_COLOR does not
  // count.
  if ((no_color != nullptr && *no_color != '\0') || t.empty() || t == "dumb") {
    return ColorProfile::kNoColor;
  }
  if (ct == "truecolor" || ct == "24bit" || t.find("256color") != std::string_view::npos ||
      t.find("direct") != std::string_view::npos || t == "xterm-kitty" || t == "wezterm" ||
      t == "xterm-ghostty") {
    return ColorProfile::kAnsi256;
  }
  return ColorProfile::kAnsi16;
}

ColorProfile CurrentColorProfile() {
  int p = g_profile.load();
  if (p < 0) {
    p = static_cast<int>(
        DetectColorProfile(std::getenv("TERM"), std::getenv("COLORTERM"), std::getenv("NO_COLOR")));
    g_profile.store(p);
  }
  return static_cast<ColorProfile>(p);
}

void SetColorProfile(ColorProfile profile) {
  g_profile.store(static_cast<int>(profile));
}

Style Style::Bold(bool on) const {
  return With(&Style::bold_, on);
}

Style Style::Underline(bool on) const {
  return With(&Style::underline_, on);
}

Style Style::Reverse(bool on) const {
  return With(&Style::reverse_, on);
}

Style Style::Foreground(int palette_index) const {
  return With(&Style::fg_, palette_index);
}

Style Style::Background(int palette_index) const {
  return With(&Style::bg_, palette_index);
}

Style Style::Width(int cells) const {
  return With(&Style::width_, cells);
}

Style Style::Padding(int vertical, int horizontal) const {
  Style s = *this;
  s.pad_v_ = vertical;
  s.pad_h_ = horizontal;
  return s;
}

// Returns an empty string when there is nothing to switch on, which tells Render to leave out the
// reset too. With `background_only` the attributes are omitted, so padding is not underlined or
// reversed.
std::string Style::Open(ColorProfile profile, bool background_only) const {
  std::string sgr;
  if (!background_only) {
    if (bold_) sgr += "1";
    if (underline_) sgr += sgr.empty() ? "4" : ";4";
    if (reverse_) sgr += sgr.empty() ? "7" : ";7";
    AddColor(sgr, fg_, false, profile);
  }
  AddColor(sgr, bg_, true, profile);
  return sgr.empty() ? sgr : "\x1b[" + sgr + "m";
}

std::string Style::Render(std::string_view text) const {
  return Render(text, CurrentColorProfile());
}

std::string Style::Render(std::string_view text, ColorProfile profile) const {
  // The width includes the horizontal padding: width 20 with padding 2 leaves 16 cells. At least
  // one cell is kept for text, and 0 here means lines keep their own length.
  const int content_width = width_ > 0 ? std::max(1, width_ - 2 * pad_h_) : 0;
  std::vector<std::string> lines;
  for (std::string_view line : Lines(text)) {
    if (content_width == 0) {
      lines.emplace_back(line);
      continue;
    }
    for (auto& piece : Wrap(line, content_width)) lines.push_back(PadRight(piece, content_width));
  }

  const std::string open = Open(profile, false);
  const std::string open_bg = Open(profile, true);
  const auto blank = [&](int cells) {
    if (cells <= 0) return std::string();
    const std::string spaces(static_cast<size_t>(cells), ' ');
    return open_bg.empty() ? spaces : open_bg + spaces + kReset;
  };

  // Widest line with its padding, so that the blank rows above and below span the whole block.
  int block = 0;
  std::string out;
  std::vector<std::string> styled;
  for (const auto& line : lines) {
    std::string s = blank(pad_h_);
    // Each line opens and resets its own style, so no colour runs across a newline.
    s += open.empty() || line.empty() ? line : open + line + kReset;
    s += blank(pad_h_);
    block = std::max(block, DisplayWidth(line) + 2 * pad_h_);
    styled.push_back(std::move(s));
  }
  const std::string filler = blank(block);
  for (int i = 0; i < pad_v_; ++i) styled.insert(styled.begin(), filler);
  for (int i = 0; i < pad_v_; ++i) styled.push_back(filler);
  for (size_t i = 0; i < styled.size(); ++i) {
    if (i > 0) out += '\n';
    out += styled[i];
  }
  return out;
}

// Measures with DisplayWidth rather than in bytes. Text already wide enough is returned whole,
// never cut.
std::string PadRight(std::string_view text, int width) {
  std::string out(text);
  const int have = DisplayWidth(text);
  if (have < width) out.append(static_cast<size_t>(width - have), ' ');
  return out;
}

}  // namespace vesk::tui
