/*
 * Forwards text straight to PrintTo, on descriptor 1 or 2.
 */
#include "base/console_out.hpp"

namespace vesk {

void PrintOut(std::string_view text) {
  PrintTo(1, text);
}
void PrintErr(std::string_view text) {
  PrintTo(2, text);
}

}  // namespace vesk
