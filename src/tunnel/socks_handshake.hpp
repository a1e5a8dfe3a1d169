#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vesk::tunnel {

// Where a SOCKS client wants to be connected: a name exactly as the client gave it (the server
// resolves it), or an IPv4 or IPv6 address as text.
struct SocksTarget {
  std::string host;
  uint16_t port = 0;
};

// The server side of a SOCKS 4, 4a or 5 handshake: CONNECT only, no authentication. It sees
// only bytes, so it is fed what the client sends and hands back what to answer.
class SocksHandshake {
 public:
  enum class Stage {
    kReading,  // more of the client's request is needed
    kConnect,  // Target() is known; answer with Granted() or Failed() once its channel has
               // opened or not
    kRefused,  // the request cannot be served: send TakeOutput(), if anything, and close
  };
  // Takes the client's next bytes. After the request, what follows it is kept as the first
  // bytes for the target (TakeEarlyData).
  void Feed(std::string_view bytes);

  Stage CurrentStage() const { return stage_; }
  // What to send the client now: the answer to a SOCKS 5 greeting, or a refusal.
  std::string TakeOutput();
  const SocksTarget& Target() const { return target_; }
  // Bytes the client sent after its request.
  std::string TakeEarlyData();

  // The answer to a CONNECT whose channel opened.
  std::string Granted() const;
  // The answer to a CONNECT whose channel did not open: the server gives no cause a client
  // could act on.
  std::string Failed() const;

 private:
  void Parse();
  // Each returns false while more bytes are needed.
  bool ParseVersion4();
  bool ParseGreeting5();
  bool ParseRequest5();
  // Whether a SOCKS 4 name from `start`, ended at `end` or not yet, is longer than any host's.
  bool TooLong(size_t start, size_t end) const;
  void Connect(std::string host, uint16_t port, size_t used);
  void Refuse(std::string answer);
  std::string Answer5(uint8_t code) const;

  Stage stage_ = Stage::kReading;
  int version_ = 0;
  bool greeted_ = false;
  std::string in_;
  std::string out_;
  std::string early_;
  SocksTarget target_;
};

}  // namespace vesk::tunnel
