#include <winsock2.h>
// winsock2.h first: it brings in windows.h the way Winsock needs it.
#include <aclapi.h>
#include <dpapi.h>
#include <openssl/sha.h>
#include <windows.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <cwctype>
#include <vector>

#include "agent/transport.hpp"
#include "base/handle_windows.hpp"
#include "base/wide_windows.hpp"

namespace vesk::agent {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::wstring_view kPipePrefix = L"\\\\.\\pipe\\";
constexpr std::wstring_view kOpenSshPipe = L"\\\\.\\pipe\\openssh-ssh-agent";

// A token's user, as the TOKEN_USER structure that holds the SID.
std::vector<BYTE> TokenUser(HANDLE token) {
  DWORD size = 0;
  ::GetTokenInformation(token, ::TokenUser, nullptr, 0, &size);
  std::vector<BYTE> buffer(size);
  if (size == 0 || !::GetTokenInformation(token, ::TokenUser, buffer.data(), size, &size))
    return {};
  return buffer;
}

PSID SidOf(std::vector<BYTE>& user) {
  return reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid;
}

std::vector<BYTE> ProcessUser(HANDLE process) {
  OwnedHandle token;
  if (!::OpenProcessToken(process, TOKEN_QUERY, token.Out())) return {};
  return TokenUser(token.Get());
}

// Whether the pipe is served by this user or by the system. The server's process tells; a
// standard user may not open a system service's process, and then the pipe's owner stands in,
// which only the system or an elevated administrator can make the system or the
// Administrators group.
bool TrustedServer(HANDLE pipe) {
  auto me = ProcessUser(::GetCurrentProcess());
  if (me.empty()) return false;
  ULONG pid = 0;
  if (::GetNamedPipeServerProcessId(pipe, &pid)) {
    OwnedHandle process(::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
    auto server = process.Valid() ? ProcessUser(process.Get()) : std::vector<BYTE>{};
    if (!server.empty()) {
      return ::EqualSid(SidOf(server), SidOf(me)) ||
             ::IsWellKnownSid(SidOf(server), WinLocalSystemSid);
    }
  }
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (::GetSecurityInfo(pipe, SE_KERNEL_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr,
                        nullptr, nullptr, &descriptor) != ERROR_SUCCESS)
    return false;
  const bool trusted = ::EqualSid(owner, SidOf(me)) || ::IsWellKnownSid(owner, WinLocalSystemSid) ||
                       ::IsWellKnownSid(owner, WinBuiltinAdministratorsSid);
  ::LocalFree(descriptor);
  return trusted;
}

// The user name as PuTTY forms it: the principal name before its "@", else the login name, in
// the ANSI code page.
std::string PuttyUserName() {
  using GetUserNameExFn = BOOLEAN(WINAPI*)(int, LPSTR, PULONG);
  constexpr int kNameUserPrincipal = 8;
  if (HMODULE secur32 = ::LoadLibraryExW(L"secur32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32)) {
    auto get = reinterpret_cast<GetUserNameExFn>(
        reinterpret_cast<void*>(::GetProcAddress(secur32, "GetUserNameExA")));
    ULONG size = 0;
    if (get != nullptr) get(kNameUserPrincipal, nullptr, &size);
    std::string name(size, '\0');
    const bool got = get != nullptr && size > 0 && get(kNameUserPrincipal, name.data(), &size);
    ::FreeLibrary(secur32);
    if (got) return name.substr(0, std::min(name.find('@'), name.find('\0')));
  }
  char name[257] = {};
  DWORD size = sizeof name;
  if (!::GetUserNameA(name, &size)) return {};
  return name;
}

// Pageant (0.75 and later) listens on a pipe named for the user and for a hash of "Pageant"
// encrypted with the user's own memory-protection key, so other users cannot tell its name.
std::wstring PageantPipe() {
  const std::string user = PuttyUserName();
  if (user.empty()) return {};
  unsigned char secret[CRYPTPROTECTMEMORY_BLOCK_SIZE] = "Pageant";
  ::CryptProtectMemory(secret, sizeof secret, CRYPTPROTECTMEMORY_CROSS_PROCESS);
  unsigned char hashed[4 + sizeof secret] = {0, 0, 0, sizeof secret};
  std::copy(std::begin(secret), std::end(secret), hashed + 4);
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(hashed, sizeof hashed, digest);
  std::string hex;
  for (const unsigned char b : digest) {
    hex += "0123456789abcdef"[b >> 4];
    hex += "0123456789abcdef"[b & 15];
  }
  const int wide =
      ::MultiByteToWideChar(CP_ACP, 0, user.data(), static_cast<int>(user.size()), nullptr, 0);
  std::wstring name(static_cast<size_t>(wide), L'\0');
  ::MultiByteToWideChar(CP_ACP, 0, user.data(), static_cast<int>(user.size()), name.data(), wide);
  return std::wstring(kPipePrefix) + L"pageant." + name + L"." + Widen(hex);
}

class PipeAgent final : public AgentConnection {
 public:
  explicit PipeAgent(HANDLE pipe)
      : pipe_(pipe), event_(::CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}

 protected:
  std::expected<void, AgentFailure> WriteAll(std::string_view data, Deadline deadline) override {
    std::string copy(data);
    for (size_t done = 0; done < copy.size();) {
      auto n = Transfer(true, copy.data() + done, copy.size() - done, deadline);
      if (!n) return std::unexpected(n.error());
      done += *n;
    }
    return {};
  }

  std::expected<std::string, AgentFailure> ReadExactly(size_t size, Deadline deadline) override {
    std::string out(size, '\0');
    for (size_t done = 0; done < size;) {
      auto n = Transfer(false, out.data() + done, size - done, deadline);
      if (!n) return std::unexpected(n.error());
      done += *n;
    }
    return out;
  }

 private:
  // One overlapped read or write, cancelled when the deadline passes.
  std::expected<size_t, AgentFailure> Transfer(bool write, char* data, size_t size,
                                               Deadline deadline) {
    OVERLAPPED io{};
    io.hEvent = event_.Get();
    ::ResetEvent(event_.Get());
    const auto chunk = static_cast<DWORD>(std::min<size_t>(size, 1 << 20));
    const BOOL started = write ? ::WriteFile(pipe_.Get(), data, chunk, nullptr, &io)
                               : ::ReadFile(pipe_.Get(), data, chunk, nullptr, &io);
    if (!started && ::GetLastError() != ERROR_IO_PENDING)
      return std::unexpected(AgentFailure::kClosed);
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    DWORD done = 0;
    if (::WaitForSingleObject(event_.Get(), static_cast<DWORD>(std::max<int64_t>(
                                                left.count(), 0))) != WAIT_OBJECT_0) {
      ::CancelIoEx(pipe_.Get(), &io);
      ::GetOverlappedResult(pipe_.Get(), &io, &done, TRUE);
      return std::unexpected(AgentFailure::kTimeout);
    }
    if (!::GetOverlappedResult(pipe_.Get(), &io, &done, FALSE) || done == 0)
      return std::unexpected(AgentFailure::kClosed);
    return done;
  }

  OwnedHandle pipe_;
  OwnedHandle event_;
};

enum class PipeState { kAbsent, kOpen, kFailed };

// Opens a pipe client end for overlapped I/O; the server may identify the caller but never act
// as it.
PipeState OpenPipe(const std::wstring& name, std::chrono::milliseconds limit, HANDLE* out,
                   DWORD* error) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    *out = ::CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                         FILE_FLAG_OVERLAPPED | SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION,
                         nullptr);
    if (*out != INVALID_HANDLE_VALUE) return PipeState::kOpen;
    *error = ::GetLastError();
    if (*error == ERROR_FILE_NOT_FOUND || *error == ERROR_PATH_NOT_FOUND) return PipeState::kAbsent;
    if (*error != ERROR_PIPE_BUSY ||
        !::WaitNamedPipeW(name.c_str(), static_cast<DWORD>(limit.count())))
      break;
  }
  return PipeState::kFailed;
}

bool IsPipeName(std::wstring_view name) {
  if (name.size() <= kPipePrefix.size()) return false;
  return std::equal(kPipePrefix.begin(), kPipePrefix.end(), name.begin(),
                    [](wchar_t a, wchar_t b) { return std::towlower(a) == std::towlower(b); });
}

}  // namespace

Result<std::unique_ptr<AgentConnection>> ConnectAgent(std::chrono::milliseconds limit) {
  wchar_t value[1024] = {};
  const DWORD length = ::GetEnvironmentVariableW(L"SSH_AUTH_SOCK", value, 1024);
  const std::wstring named = length > 0 && length < 1024 ? std::wstring(value, length) : L"";
  std::vector<std::wstring> pipes;
  if (IsPipeName(named)) {
    pipes = {named};
  } else {
    pipes = {std::wstring(kOpenSshPipe), PageantPipe()};
  }
  for (const auto& pipe : pipes) {
    if (pipe.empty()) continue;
    HANDLE handle = INVALID_HANDLE_VALUE;
    DWORD error = 0;
    const PipeState state = OpenPipe(pipe, limit, &handle, &error);
    if (state == PipeState::kAbsent) continue;
    if (state == PipeState::kFailed)
      return Fail(Error::Wrap(SystemError(error), "无法连接 SSH agent(%s): %w", Narrow(pipe)));
    auto agent = std::make_unique<PipeAgent>(handle);
    if (!TrustedServer(handle)) {
      return Fail(Format("拒绝连接 SSH agent(%s): 提供该管道的进程既不属于当前用户也不属于系统",
                         Narrow(pipe)));
    }
    return agent;
  }
  if (IsPipeName(named))
    return Fail(Format("未找到 SSH agent: SSH_AUTH_SOCK 指向的 %s 不存在", Narrow(named)));
  return Fail("未找到 SSH agent: OpenSSH 认证代理服务(ssh-agent)和 Pageant 都没有运行");
}

// Winsock is started by then: the pair is made during authentication, after the dial.
Result<AgentSocketPair> NewAgentSocketPair() {
  // No socket pairs on Windows: a loopback connection stands in, and its other end must be the
  // socket made here, not some other local program that connected first.
  auto fail = [](std::initializer_list<SOCKET> sockets) {
    const DWORD error = static_cast<DWORD>(::WSAGetLastError());
    for (const SOCKET s : sockets) {
      if (s != INVALID_SOCKET) ::closesocket(s);
    }
    return Fail(Error::Wrap(SystemError(error), "本地连接: %w"));
  };
  SOCKET listener = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int length = sizeof address;
  if (listener == INVALID_SOCKET ||
      ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener, 1) != 0 ||
      ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
    return fail({listener});
  SOCKET library = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (library == INVALID_SOCKET ||
      ::connect(library, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
    return fail({listener, library});
  sockaddr_in peer{};
  int peer_length = sizeof peer;
  SOCKET ours = ::accept(listener, reinterpret_cast<sockaddr*>(&peer), &peer_length);
  ::closesocket(listener);
  sockaddr_in mine{};
  int mine_length = sizeof mine;
  if (ours == INVALID_SOCKET ||
      ::getsockname(library, reinterpret_cast<sockaddr*>(&mine), &mine_length) != 0)
    return fail({library, ours});
  if (peer.sin_port != mine.sin_port || peer.sin_addr.s_addr != mine.sin_addr.s_addr) {
    ::closesocket(library);
    ::closesocket(ours);
    return Fail("本地连接: 另一个程序抢先连上了 vesk 与 SSH agent 之间的端口");
  }
  const BOOL on = TRUE;
  for (const SOCKET s : {library, ours})
    ::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on);
  return AgentSocketPair{library, ours};
}

void CloseAgentSocket(socket_t socket) {
  if (socket != INVALID_SOCKET) ::closesocket(socket);
}

long ReceiveSome(socket_t socket, char* data, size_t size) {
  return ::recv(socket, data, static_cast<int>(std::min<size_t>(size, 1 << 20)), 0);
}

bool SendAll(socket_t socket, std::string_view data) {
  while (!data.empty()) {
    const int n =
        ::send(socket, data.data(), static_cast<int>(std::min<size_t>(data.size(), 1 << 20)), 0);
    if (n <= 0) return false;
    data.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

}  // namespace vesk::agent
