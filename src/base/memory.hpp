#pragma once

namespace vesk {

// Hands memory that the program has freed back to the system, where the allocator keeps it
// otherwise: after a large file has been read and its text dropped.
void ReturnFreedMemory();

}  // namespace vesk
