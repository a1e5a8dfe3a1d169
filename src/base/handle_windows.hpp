#pragma once

// Windows only.
#include <io.h>
#include <windows.h>

namespace vesk {

// The handle behind a C runtime descriptor; INVALID_HANDLE_VALUE when there is none.
inline HANDLE OsHandle(int fd) {
  return reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
}

// A kernel handle closed when the object goes away; empty when null or INVALID_HANDLE_VALUE.
class OwnedHandle {
 public:
  explicit OwnedHandle(HANDLE handle = nullptr) : handle_(handle) {}
  OwnedHandle(const OwnedHandle&) = delete;
  OwnedHandle& operator=(const OwnedHandle&) = delete;
  ~OwnedHandle() {
    if (Valid()) ::CloseHandle(handle_);
  }

  bool Valid() const { return handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE; }
  HANDLE Get() const { return handle_; }
  // Where a system call stores a new handle; only for an empty object.
  HANDLE* Out() { return &handle_; }

 private:
  HANDLE handle_;
};

}  // namespace vesk
