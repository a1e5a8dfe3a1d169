/*
 * Reads PuTTY's sessions from the current user's registry. ReadPuttyRegistry enumerates the
 * subkeys, and ReadSession sorts each one's values by type into text, numbers and the names of
 * those that fit neither. Both loops count an index up until Windows reports no more items, and
 * the first failure ends the whole read. Key objects own the open handles, so early returns close
 * them.
 */
#include <windows.h>

#include <vector>

#include "base/wide_windows.hpp"
#include "importer/putty_sessions.hpp"

namespace vesk::importer {
namespace {

// Closes a registry key on every way out.
class Key {
 public:
  Key() = default;
  Key(const Key&) = delete;
  Key& operator=(const Key&) = delete;
  ~Key() {
    if (key_ != nullptr) RegCloseKey(key_);
  }
  // For one open per object: a second one would overwrite the handle without closing the first.
  HKEY* Out() { return &key_; }
  HKEY Get() const { return key_; }

 private:
  HKEY key_ = nullptr;
};

Error Unreadable(LSTATUS status, const std::string& where) {
  return Error::Wrap(SystemError(static_cast<DWORD>(status)), "读取注册表 %s 失败: %w", where);
}

Result<PuttyRegistrySession> ReadSession(HKEY sessions, const std::wstring& name) {
  PuttyRegistrySession out;
  out.key = Narrow(name);
  const std::string where = std::string(kPuttySessionsKey) + "\\" + out.key;
  Key key;
  LSTATUS status = RegOpenKeyExW(sessions, name.c_str(), 0, KEY_READ, key.Out());
  if (status != ERROR_SUCCESS) return Fail(Unreadable(status, where));
  for (DWORD i = 0;; ++i) {
    // Value names are at most 16383 characters; data is read once its size is known.
    std::wstring value(16384, L'\0');
    // Goes in as the room with the terminator and comes back as the length without it, which the
    // resize below uses.
    DWORD value_len = static_cast<DWORD>(value.size());
    DWORD type = 0;
    DWORD size = 0;
    status = RegEnumValueW(key.Get(), i, value.data(), &value_len, nullptr, &type, nullptr, &size);
    if (status == ERROR_NO_MORE_ITEMS) break;
    if (status != ERROR_SUCCESS) return Fail(Unreadable(status, where));
    value.resize(value_len);
    const std::string value_name = Narrow(value);
    // The extra wchar_t keeps the buffer from being empty for a value of size 0, so the query gets
    // a real pointer. A value that has grown since its size was read fails with ERROR_MORE_DATA.
    std::vector<BYTE> data(size + sizeof(wchar_t));
    DWORD got = size;
    status = RegQueryValueExW(key.Get(), value.c_str(), nullptr, &type, data.data(), &got);
    if (status != ERROR_SUCCESS) return Fail(Unreadable(status, where + "\\" + value_name));
    if (type == REG_SZ || type == REG_EXPAND_SZ) {
      // The length comes from the byte count, since a stored string may lack its terminator or
      // have several: "ssh" with one is 8 bytes, 4 characters here and 3 after trimming. Variables
      // in a REG_EXPAND_SZ stay unexpanded.
      std::wstring text(reinterpret_cast<const wchar_t*>(data.data()), got / sizeof(wchar_t));
      while (!text.empty() && text.back() == L'\0') text.pop_back();
      out.text[value_name] = Narrow(text);
    } else if (type == REG_DWORD && got == sizeof(DWORD)) {
      DWORD number = 0;
      memcpy(&number, data.data(), sizeof(number));
      out.number[value_name] = number;
    } else {
      out.unreadable.push_back(value_name);
    }
  }
  return out;
}

}  // namespace

Result<std::vector<PuttyRegistrySession>> ReadPuttyRegistry() {
  Key sessions;
  LSTATUS status = RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\SimonTatham\\PuTTY\\Sessions", 0,
                                 KEY_READ, sessions.Out());
  if (status == ERROR_FILE_NOT_FOUND) return std::vector<PuttyRegistrySession>{};
  if (status != ERROR_SUCCESS) return Fail(Unreadable(status, kPuttySessionsKey));
  std::vector<PuttyRegistrySession> out;
  for (DWORD i = 0;; ++i) {
    // A key name has at most 255 characters; one more holds the terminator.
    std::wstring name(256, L'\0');
    DWORD len = static_cast<DWORD>(name.size());
    status = RegEnumKeyExW(sessions.Get(), i, name.data(), &len, nullptr, nullptr, nullptr,
                           nullptr);
    if (status == ERROR_NO_MORE_ITEMS) break;
    if (status != ERROR_SUCCESS) return Fail(Unreadable(status, kPuttySessionsKey));
    name.resize(len);
    auto session = ReadSession(sessions.Get(), name);
    if (!session) return Fail(session.error());
    out.push_back(std::move(*session));
  }
  return out;
}

}  // namespace vesk::importer
