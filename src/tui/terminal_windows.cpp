#include "tui/terminal.hpp"

// Window sizes arrive as console input events, which the event source reads, so this form has
// no WatchResize or TakeResize.
namespace vesk::tui {

Terminal::~Terminal() {
  Release();
}

}  // namespace vesk::tui
