/*
 * Renders decoded messages as short strings, so that a test can list its expected input as plain
 * text and a mismatch reads clearly.
 */
#pragma once

#include <string>
#include <vector>

#include "tui/msg.hpp"

namespace vesk::tui::test {

// One line per message, for comparing decoded input in tables.
inline std::string Describe(const Msg& msg) {
  if (const auto* key = As<Key>(msg)) {
    return key->paste ? "paste:" + key->Text() : "key:" + key->Name();
  }
  if (const auto* m = As<Mouse>(msg)) {
    // Both tables are indexed by the enums' numeric values, so their order must follow the enums:
    // button value 4 prints "wheelup".
    static const char* k_actions[] = {"press", "release", "motion"};
    static const char* k_buttons[] = {"none",     "left",      "middle",    "right",
                                      "wheelup",  "wheeldown", "wheelleft", "wheelright",
                                      "backward", "forward"};
    std::string s = std::string("mouse:") + k_actions[static_cast<int>(m->action)] + " " +
                    k_buttons[static_cast<int>(m->button)] + " " + std::to_string(m->x) + "," +
                    std::to_string(m->y);
    // Modifiers are appended in this fixed order, as in "mouse:press left 1,1 alt shift".
    if (m->ctrl) s += " ctrl";
    if (m->alt) s += " alt";
    if (m->shift) s += " shift";
    return s;
  }
  if (const auto* size = As<WindowSize>(msg)) {
    return "size:" + std::to_string(size->cols) + "x" + std::to_string(size->rows);
  }
  // Other kinds of message all read the same, whatever they carry.
  return "app";
}

inline std::vector<std::string> DescribeAll(const std::vector<Msg>& msgs) {
  std::vector<std::string> out;
  for (const auto& m : msgs) out.push_back(Describe(m));
  return out;
}

}  // namespace vesk::tui::test
