#include "base/console_out.hpp"

#include "base/fd_io.hpp"

namespace vesk {

// Nowhere left to report a failure to, so it is dropped.
void PrintOut(std::string_view text) {
  (void)WriteAllFd(1, text);
}
void PrintErr(std::string_view text) {
  (void)WriteAllFd(2, text);
}

}  // namespace vesk
