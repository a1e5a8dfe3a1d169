#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <thread>

#include "base/files.hpp"
#include "base/files_read.hpp"
#include "base/handle_windows.hpp"
#include "base/utf8_path.hpp"
#include "base/wide_windows.hpp"

// Permission bits have no meaning here: new files and directories take the access list of the
// folder they are made in, which under the user's profile is the user's own.
namespace vesk {
namespace {

bool IsDirectory(const std::wstring& path) {
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

Result<void> WriteAll(HANDLE file, std::string_view data, const std::string& path) {
  while (!data.empty()) {
    const DWORD chunk = static_cast<DWORD>(std::min<size_t>(data.size(), 1 << 30));
    DWORD written = 0;
    if (!::WriteFile(file, data.data(), chunk, &written, nullptr)) {
      return Fail(SystemError(::GetLastError(), "写入", path));
    }
    data.remove_prefix(written);
  }
  return {};
}

Result<void> WriteTemp(const std::string& tmp,
                       const std::function<Result<void>(const PutPiece& put)>& produce) {
  Result<void> made;
  {
    OwnedHandle file(::CreateFileW(Widen(tmp).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                   FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.Valid()) return Fail(SystemError(::GetLastError(), "打开", tmp));
    made = produce([&](std::string_view piece) { return WriteAll(file.Get(), piece, tmp); });
    if (made && !::FlushFileBuffers(file.Get())) {
      return Fail(SystemError(::GetLastError(), "写入磁盘", tmp));
    }
  }
  // Closed first: Windows removes no file that is still open.
  if (!made) ::DeleteFileW(Widen(tmp).c_str());
  return made;
}

int64_t Nanoseconds(FILETIME t) {
  return static_cast<int64_t>((uint64_t{t.dwHighDateTime} << 32) | t.dwLowDateTime) * 100;
}

FileStamp StampFrom(const BY_HANDLE_FILE_INFORMATION& info) {
  return FileStamp{.exists = true,
                   .device = info.dwVolumeSerialNumber,
                   .inode = (uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow,
                   .size = (uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow,
                   .modified_ns = Nanoseconds(info.ftLastWriteTime)};
}

}  // namespace

// Windows refuses to replace a file that another process has open, even one reading it with
// every sharing flag (another vesk loading the settings, a virus scanner): such opens last
// moments, so the replacement is tried again for a while before it counts as failed.
Result<void> Rename(const std::string& from, const std::string& to) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  for (;;) {
    if (::MoveFileExW(Widen(from).c_str(), Widen(to).c_str(),
                      MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      return {};
    }
    const DWORD err = ::GetLastError();
    const bool held = err == ERROR_ACCESS_DENIED || err == ERROR_SHARING_VIOLATION;
    if (!held || std::chrono::steady_clock::now() >= deadline) {
      return Fail(SystemError(err, Format("重命名 %s 为 %s", from, to)));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

Result<bool> Exists(const std::string& path) {
  // The attributes of a symbolic link are its own, so a link that leads nowhere counts.
  if (::GetFileAttributesW(Widen(path).c_str()) != INVALID_FILE_ATTRIBUTES) return true;
  const DWORD code = ::GetLastError();
  if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) return false;
  return Fail(SystemError(code, "读取文件信息", path));
}

Result<FileStamp> StampOf(const std::string& path) {
  // No access rights asked for: only the attributes are read.
  OwnedHandle file(::CreateFileW(Widen(path).c_str(), 0,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!file.Valid()) {
    const DWORD code = ::GetLastError();
    if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) return FileStamp{};
    return Fail(SystemError(code, "读取文件信息", path));
  }
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(file.Get(), &info)) {
    return Fail(SystemError(::GetLastError(), "读取文件信息", path));
  }
  return StampFrom(info);
}

Result<void> MakeDirs(const std::string& dir) {
  if (dir.empty()) return {};
  const std::wstring wide = Widen(dir);
  // Parents first; a drive or share root refuses creation, which the final check sorts out.
  for (size_t pos = wide.find_first_of(L"/\\"); pos != std::wstring::npos;
       pos = wide.find_first_of(L"/\\", pos + 1)) {
    if (pos > 0) ::CreateDirectoryW(wide.substr(0, pos).c_str(), nullptr);
  }
  if (!::CreateDirectoryW(wide.c_str(), nullptr)) {
    const DWORD code = ::GetLastError();
    if (code != ERROR_ALREADY_EXISTS) return Fail(SystemError(code, "创建目录", dir));
  }
  if (!IsDirectory(wide)) return Fail(SystemError(ERROR_DIRECTORY, "创建目录", dir));
  return {};
}

Result<void> ReadRegularFile(
    const std::string& path, FileStamp* stamp,
    const std::function<Result<void>(uint64_t size, const ReadSome&)>& use) {
  OwnedHandle file(::CreateFileW(Widen(path).c_str(), GENERIC_READ,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.Valid()) return Fail(SystemError(::GetLastError(), "打开", path));
  // Pipes and character devices (NUL, CON, COM1) report another type; checked on the open
  // handle, so the file cannot be swapped after the check.
  if (::GetFileType(file.Get()) != FILE_TYPE_DISK) return Fail(NotRegularFile(path));
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(file.Get(), &info)) {
    return Fail(SystemError(::GetLastError(), "读取文件信息", path));
  }
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return Fail(NotRegularFile(path));
  if (stamp != nullptr) *stamp = StampFrom(info);
  const uint64_t size = (uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
  return use(size, [&](char* buf, size_t len) -> Result<size_t> {
    DWORD n = 0;
    const DWORD chunk = static_cast<DWORD>(std::min<size_t>(len, 1 << 30));
    if (!::ReadFile(file.Get(), buf, chunk, &n, nullptr)) {
      return Fail(SystemError(::GetLastError(), "读取", path));
    }
    return n;
  });
}

std::expected<void, ReplaceError> WriteFileAtomically(
    const std::string& path, const std::function<Result<void>(const PutPiece& put)>& produce) {
  if (auto made = MakeDirs(DirOf(path)); !made) {
    return std::unexpected(ReplaceError{ReplaceStep::kCreateDir, made.error()});
  }
  const std::string tmp = path + ".tmp";
  if (auto written = WriteTemp(tmp, produce); !written) {
    return std::unexpected(ReplaceError{ReplaceStep::kWriteTemp, written.error()});
  }
  if (auto renamed = Rename(tmp, path); !renamed) {
    if (!::DeleteFileW(Widen(path).c_str())) {
      return std::unexpected(ReplaceError{ReplaceStep::kRename, renamed.error()});
    }
    if (auto again = Rename(tmp, path); !again) {
      return std::unexpected(ReplaceError{ReplaceStep::kRename, again.error()});
    }
  }
  return {};
}

std::string DirOf(const std::string& path) {
  return Utf8FromPath(PathFromUtf8(path).parent_path());
}

std::string JoinPath(const std::string& dir, const std::string& name) {
  return Utf8FromPath(PathFromUtf8(dir) / PathFromUtf8(name));
}

}  // namespace vesk
