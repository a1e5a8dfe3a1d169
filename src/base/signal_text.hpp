#pragma once

#include <string>
#include <string_view>

namespace vesk {

// A signal by its name without "SIG", as SSH names it ("INT", "KILL"): the common ones in
// Chinese with the name after them ("中断(SIGINT)"), the rest by their name alone.
std::string SignalText(std::string_view name);

}  // namespace vesk
