#include <windows.h>

#include "base/memory.hpp"

namespace vesk {

void ReturnFreedMemory() {
  ::HeapCompact(::GetProcessHeap(), 0);
}

}  // namespace vesk
