// Compiled once per case by the format checks in CMakeLists.txt: case 0 must compile, every
// other case must be rejected by the compiler.
#include <string>

#include "base/error.hpp"

namespace vesk {

std::string Use() {
#if MISUSE == 0
  return Format("%s 第 %d 行 100%%", "a", 1) + Error::Wrap(Error("e"), "%s: %w", "x").Text();
#elif MISUSE == 1
  return Format("%s %s", "only one");
#elif MISUSE == 2
  return Format("%s", "one", "two");
#elif MISUSE == 3
  return Format("第 %d 行", std::string("7"));
#elif MISUSE == 4
  return Format("%s", 7);
#elif MISUSE == 5
  return Format("100% done");
#elif MISUSE == 6
  return Format("%w", "cause outside Wrap");
#elif MISUSE == 7
  return Error::Wrap(Error("e"), "no cause %s", "x").Text();
#elif MISUSE == 8
  return Error::Wrap(Error("e"), "%w %w").Text();
#elif MISUSE == 9
  const std::string runtime = "%s";
  return Format(runtime, "x");
#endif
}

}  // namespace vesk
