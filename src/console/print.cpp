/*
 * Binds the program's two text streams to descriptors 1 and 2.
 */
#include "console/print.hpp"

namespace vesk::console {

void PrintOut(std::string_view text) {
  PrintTo(1, text);
}
void PrintErr(std::string_view text) {
  PrintTo(2, text);
}

}  // namespace vesk::console
