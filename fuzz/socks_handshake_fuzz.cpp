// A SOCKS client is outside input: anything that connects to a dynamic forward's port. The
// handshake must never crash, must decide the same however the bytes are cut into pieces, and
// must never hold more than one request's worth of them.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "tunnel/socks_handshake.hpp"

namespace {

using vesk::tunnel::SocksHandshake;

void Check(bool ok) {
  if (!ok) std::abort();
}

struct Outcome {
  SocksHandshake::Stage stage;
  std::string answered;
  std::string host;
  uint16_t port;
  std::string early;
};

Outcome Run(std::string_view input, size_t piece) {
  SocksHandshake hs;
  std::string answered;
  for (size_t at = 0; at < input.size(); at += piece) {
    hs.Feed(input.substr(at, piece));
    answered += hs.TakeOutput();
  }
  return {hs.CurrentStage(), answered, hs.Target().host, hs.Target().port, hs.TakeEarlyData()};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const Outcome whole = Run(input, input.size() + 1);
  const Outcome bytewise = Run(input, 1);
  Check(whole.stage == bytewise.stage);
  Check(whole.answered == bytewise.answered);
  Check(whole.host == bytewise.host && whole.port == bytewise.port);
  Check(whole.early == bytewise.early);
  // A greeting's answer and one refusal at most.
  Check(whole.answered.size() <= 12);
  if (whole.stage == SocksHandshake::Stage::kConnect) {
    Check(!whole.host.empty() && whole.host.size() <= 255);
    for (const char c : whole.host) Check(static_cast<unsigned char>(c) >= 0x20);
    Check(whole.early.size() <= input.size());
  }
  return 0;
}
