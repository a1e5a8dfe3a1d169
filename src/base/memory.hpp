#pragma once

#include <cstddef>

namespace vesk {

// Hands memory that the program has freed back to the system, where the allocator keeps it
// otherwise: after a large file has been read and its text dropped.
void ReturnFreedMemory();

// Asks the system to back this range with large pages where it can: a list of a hundred
// thousand records is then faulted in a few hundred times instead of tens of thousands.
void AskForLargePages(void* start, size_t size);

}  // namespace vesk
