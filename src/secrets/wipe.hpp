#pragma once

#include <string>

#include "base/scrub.hpp"

namespace vesk::secrets {

// Overwrites the whole buffer of a string that held a secret and empties it, bytes past a
// shorter, later value included.
inline void Wipe(std::string& s) {
  Scrub(s);
}

// Wipes the string when the scope ends, on every way out.
class WipeOnExit {
 public:
  explicit WipeOnExit(std::string& s) : s_(s) {}
  WipeOnExit(const WipeOnExit&) = delete;
  WipeOnExit& operator=(const WipeOnExit&) = delete;
  ~WipeOnExit() { Wipe(s_); }

 private:
  std::string& s_;
};

}  // namespace vesk::secrets
