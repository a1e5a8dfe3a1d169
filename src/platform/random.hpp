#pragma once

#include <cstddef>
#include <span>

namespace vesk::platform {

// Fills `out` from the operating system's cryptographic random source. Ends the program when
// that source fails: anything predictable in its place would be worse.
void FillRandom(std::span<unsigned char> out);

}  // namespace vesk::platform
