#include <windows.h>

#include "base/memory.hpp"

namespace vesk {

void ReturnFreedMemory() {
  ::HeapCompact(::GetProcessHeap(), 0);
}

// Large pages on Windows need a privilege ordinary users lack (SeLockMemoryPrivilege).
void AskForLargePages(void* /*start*/, size_t /*size*/) {}

}  // namespace vesk
