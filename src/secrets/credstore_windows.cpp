// The credential store on Windows: generic credentials of the current user in the credential
// manager. An entry's TargetName is "SERVICE:REFERENCE", its UserName the reference and its blob
// the secret's UTF-8 bytes, persisted for the local machine.
#include <windows.h>
// wincred.h needs the types of windows.h first.
#include <wincred.h>

#include <string>

#include "base/wide_windows.hpp"
#include "secrets/backend.hpp"
#include "secrets/credstore_system.hpp"

namespace vesk::secrets::credstore::system {
namespace {

// Not-found is its own outcome; everything else is the system's error.
Error LastError() {
  const DWORD code = ::GetLastError();
  if (code == ERROR_NOT_FOUND) return ErrSecretNotFound();
  return SystemError(code);
}

std::wstring TargetName(const std::string& service, const std::string& ref) {
  return Widen(service + ":" + ref);
}

}  // namespace

// The credential manager answers at once, so deadlines are not needed here.
Result<void> Write(const std::string& service, const std::string& ref, const std::string& secret,
                   Deadline /*deadline*/) {
  std::wstring target = TargetName(service, ref);
  std::wstring user = Widen(ref);
  CREDENTIALW credential{};
  credential.Type = CRED_TYPE_GENERIC;
  credential.TargetName = target.data();
  credential.UserName = user.data();
  credential.CredentialBlobSize = static_cast<DWORD>(secret.size());
  credential.CredentialBlob = reinterpret_cast<LPBYTE>(const_cast<char*>(secret.data()));
  credential.Persist = CRED_PERSIST_LOCAL_MACHINE;
  if (!::CredWriteW(&credential, 0)) return Fail(SystemError(::GetLastError()));
  return {};
}

Result<std::string> Read(const std::string& service, const std::string& ref,
                         Deadline /*deadline*/) {
  const std::wstring target = TargetName(service, ref);
  PCREDENTIALW credential = nullptr;
  if (!::CredReadW(target.c_str(), CRED_TYPE_GENERIC, 0, &credential)) return Fail(LastError());
  std::string secret(reinterpret_cast<const char*>(credential->CredentialBlob),
                     credential->CredentialBlobSize);
  ::SecureZeroMemory(credential->CredentialBlob, credential->CredentialBlobSize);
  ::CredFree(credential);
  return secret;
}

Result<void> Remove(const std::string& service, const std::string& ref, Deadline /*deadline*/) {
  const std::wstring target = TargetName(service, ref);
  if (!::CredDeleteW(target.c_str(), CRED_TYPE_GENERIC, 0)) return Fail(LastError());
  return {};
}

// Whether the credential manager works shows only by using it, which the probe does.
bool Reachable(Deadline /*deadline*/) {
  return true;
}

}  // namespace vesk::secrets::credstore::system
