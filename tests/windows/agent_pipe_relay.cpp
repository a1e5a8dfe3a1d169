// Serves a named pipe as an SSH agent would, for vesk.exe under Wine: each request is passed on
// to 127.0.0.1:PORT, where the Linux test relays it to a real ssh-agent (Wine's sockets have no
// Unix domain), and its answer passed back. With "silent" in place of the port, requests are
// read and never answered. Writes "ready" to standard output once the pipe exists.
//   agent_pipe_relay \\.\pipe\NAME PORT|silent
#include <winsock2.h>
// winsock2.h first: it brings in windows.h the way Winsock needs it.
#include <windows.h>

#include <cstdio>
#include <string>
#include <thread>

namespace {

bool PipeExactly(HANDLE pipe, char* data, DWORD size, bool write) {
  for (DWORD done = 0; done < size;) {
    DWORD n = 0;
    const BOOL ok = write ? WriteFile(pipe, data + done, size - done, &n, nullptr)
                          : ReadFile(pipe, data + done, size - done, &n, nullptr);
    if (!ok || n == 0) return false;
    done += n;
  }
  return true;
}

bool SocketExactly(SOCKET s, char* data, int size, bool write) {
  for (int done = 0; done < size;) {
    const int n =
        write ? send(s, data + done, size - done, 0) : recv(s, data + done, size - done, 0);
    if (n <= 0) return false;
    done += n;
  }
  return true;
}

uint32_t Length(const char* header) {
  return (uint32_t{static_cast<unsigned char>(header[0])} << 24) |
         (uint32_t{static_cast<unsigned char>(header[1])} << 16) |
         (uint32_t{static_cast<unsigned char>(header[2])} << 8) |
         uint32_t{static_cast<unsigned char>(header[3])};
}

// One framed message from `read` to `write`.
template <typename Read, typename Write>
bool Pass(Read read, Write write) {
  char header[4];
  if (!read(header, 4)) return false;
  const uint32_t length = Length(header);
  if (length > 256 * 1024) return false;
  std::string body(length, '\0');
  return read(body.data(), length) && write(header, 4) && write(body.data(), length);
}

void Serve(HANDLE pipe, int port) {
  SOCKET agent = INVALID_SOCKET;
  if (port > 0) {
    agent = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<u_short>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(agent, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) port = 0;
  }
  auto from_pipe = [&](char* d, uint32_t n) { return PipeExactly(pipe, d, n, false); };
  auto to_pipe = [&](char* d, uint32_t n) { return PipeExactly(pipe, d, n, true); };
  auto from_agent = [&](char* d, uint32_t n) {
    return SocketExactly(agent, d, static_cast<int>(n), false);
  };
  auto to_agent = [&](char* d, uint32_t n) {
    return SocketExactly(agent, d, static_cast<int>(n), true);
  };
  auto drop = [](char*, uint32_t) { return true; };
  while (port > 0 ? Pass(from_pipe, to_agent) && Pass(from_agent, to_pipe)
                  : Pass(from_pipe, drop)) {
  }
  if (agent != INVALID_SOCKET) closesocket(agent);
  DisconnectNamedPipe(pipe);
  CloseHandle(pipe);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: agent_pipe_relay PIPE PORT|silent\n");
    return 2;
  }
  WSADATA data;
  WSAStartup(MAKEWORD(2, 2), &data);
  const int port = std::string(argv[2]) == "silent" ? 0 : std::stoi(argv[2]);
  bool announced = false;
  for (;;) {
    HANDLE pipe = CreateNamedPipeA(argv[1], PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE | PIPE_WAIT,
                                   PIPE_UNLIMITED_INSTANCES, 65536, 65536, 0, nullptr);
    if (pipe == INVALID_HANDLE_VALUE) return 1;
    if (!announced) {
      std::printf("ready\n");
      std::fflush(stdout);
      announced = true;
    }
    if (!ConnectNamedPipe(pipe, nullptr) && GetLastError() != ERROR_PIPE_CONNECTED) {
      CloseHandle(pipe);
      continue;
    }
    std::thread(Serve, pipe, port).detach();
  }
}
