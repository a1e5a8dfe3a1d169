/*
 * Checks the server side of a SOCKS 4, 4a and 5 handshake by feeding raw client bytes to a
 * SocksHandshake and reading back its stage, target and answers. Two tables drive most of it, one
 * of requests that must reach the connect stage and one that must be refused, and every row runs
 * twice on a fresh object: once in a single piece and once byte by byte. The order of calls is
 * Feed, then TakeOutput for what has to go back to the client, then the stage. Target and early
 * data are read once the connect stage is reached.
 */
#include "tunnel/socks_handshake.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vesk::tunnel {
namespace {

using Stage = SocksHandshake::Stage;

// Takes ints so that zeros and values above 127, such as 0xbb, can be written plainly. A string
// built from a literal would stop at its first zero byte.
std::string Bytes(std::initializer_list<int> values) {
  std::string out;
  for (const int v : values) out += static_cast<char>(v);
  return out;
}

// Version 5, one method offered, and that method is 0, no authentication. The reply below names
// the chosen method, again 0. A failure answer carries reply code 1 and then a zero IPv4 address
// and port, which keeps it at its full ten bytes.
const std::string kGreeting5 = Bytes({5, 1, 0});
const std::string kAccepted5 = Bytes({5, 0});
const std::string kFailureAnswer5 = Bytes({5, 1, 0, 1, 0, 0, 0, 0, 0, 0});

struct ConnectCase {
  const char* name;
  std::string request;
  std::string host;
  uint16_t port;
  std::string greeting_answer;  // what a SOCKS 5 greeting is answered with, before the target
};

class SocksConnectTest : public testing::TestWithParam<ConnectCase> {};

// Every request is also fed one byte at a time: a client's bytes come in any pieces.
TEST_P(SocksConnectTest, FindsTheTargetWholeOrBytewise) {
  const ConnectCase& c = GetParam();
  for (const bool bytewise : {false, true}) {
    SocksHandshake hs;
    std::string answered;
    // The extra bytes stand for a client that sends data without waiting for the answer. They must
    // come out of TakeEarlyData unchanged and not be taken for part of the request.
    const std::string sent = c.request + "early";
    if (bytewise) {
      // Output is taken after each byte and joined, so an answer handed out twice, or lost between
      // two calls, would make this pass differ from the single-piece one.
      for (const char b : sent) {
        hs.Feed(std::string_view(&b, 1));
        answered += hs.TakeOutput();
      }
    } else {
      hs.Feed(sent);
      answered = hs.TakeOutput();
    }
    // An assertion, because the target checked next has a meaning only once the whole request has
    // been understood.
    ASSERT_EQ(hs.CurrentStage(), Stage::kConnect) << bytewise;
    EXPECT_EQ(hs.Target().host, c.host);
    EXPECT_EQ(hs.Target().port, c.port);
    EXPECT_EQ(answered, c.greeting_answer);
    EXPECT_EQ(hs.TakeEarlyData(), "early") << bytewise;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Requests, SocksConnectTest,
    testing::Values(
        ConnectCase{"v4", Bytes({4, 1, 0x15, 0x38, 10, 0, 0, 5}) + "alice" + Bytes({0}),
                    "10.0.0.5", 5432, ""},
        ConnectCase{"v4_empty_user", Bytes({4, 1, 0, 80, 127, 0, 0, 1, 0}), "127.0.0.1", 80, ""},
        ConnectCase{"v4a", Bytes({4, 1, 0x01, 0xbb, 0, 0, 0, 1}) + "u" + Bytes({0}) +
                               "db.internal" + Bytes({0}),
                    "db.internal", 443, ""},
        ConnectCase{"v5_ipv4", kGreeting5 + Bytes({5, 1, 0, 1, 192, 168, 1, 2, 0x1f, 0x90}),
                    "192.168.1.2", 8080, kAccepted5},
        ConnectCase{"v5_domain",
                    kGreeting5 + Bytes({5, 1, 0, 3, 7}) + "example" + Bytes({0, 22}),
                    "example", 22, kAccepted5},
        ConnectCase{"v5_ipv6_loopback",
                    kGreeting5 + Bytes({5, 1, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                        1, 0, 80}),
                    "::1", 80, kAccepted5},
        ConnectCase{"v5_ipv6_longest_zero_run",
                    kGreeting5 + Bytes({5, 1, 0, 4, 0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 1, 0, 0, 0,
                                        0, 0, 0, 0xab, 0, 0, 0}),
                    "2001:db8:0:1::ab00", 0, kAccepted5},
        ConnectCase{"v5_ipv6_no_zeros",
                    kGreeting5 + Bytes({5, 1, 0, 4, 0x20, 0x01, 0x0d, 0xb8, 0, 1, 0, 2, 0, 3, 0,
                                        4, 0, 5, 0, 6, 1, 0}),
                    "2001:db8:1:2:3:4:5:6", 256, kAccepted5},
        // Offered among others, no authentication is chosen.
        ConnectCase{"v5_methods_offered", Bytes({5, 3, 2, 1, 0, 5, 1, 0, 1, 1, 2, 3, 4, 0, 9}),
                    "1.2.3.4", 9, kAccepted5}),
    [](const auto& info) { return std::string(info.param.name); });

struct RefusalCase {
  const char* name;
  std::string request;
  std::string answer;  // everything sent back, greeting answer included
};

class SocksRefusalTest : public testing::TestWithParam<RefusalCase> {};

// Refused requests get their protocol's own answer (or, not being SOCKS, none) and nothing more
// is read: the caller then closes, so no client is left waiting.
TEST_P(SocksRefusalTest, AnswersWithTheProtocolsRefusal) {
  const RefusalCase& c = GetParam();
  for (const bool bytewise : {false, true}) {
    SocksHandshake hs;
    std::string answered;
    // The single-piece pass steps by the whole length and so runs once; a 16-byte request is fed
    // 16 times in the other pass. Bytes left over after an early refusal are still fed, so the
    // answer must not be repeated.
    for (size_t at = 0; at < c.request.size(); at += bytewise ? 1 : c.request.size()) {
      hs.Feed(std::string_view(c.request).substr(at, bytewise ? 1 : c.request.size()));
      answered += hs.TakeOutput();
    }
    ASSERT_EQ(hs.CurrentStage(), Stage::kRefused) << bytewise;
    EXPECT_EQ(answered, c.answer) << bytewise;
    // A refusal is final: further input neither restarts the handshake nor produces another
    // answer.
    hs.Feed("more");
    EXPECT_EQ(hs.CurrentStage(), Stage::kRefused);
    EXPECT_EQ(hs.TakeOutput(), "");
  }
}

// A SOCKS 4 reply: a zero byte, code 91 for a rejected request, and six bytes of port and address
// left zero.
const std::string kRejected4 = Bytes({0, 91, 0, 0, 0, 0, 0, 0});

// A user or host name without its terminating zero must be refused once it grows too long, or the
// handshake would collect bytes without end. The 256-byte user is refused even though its zero
// arrives. In SOCKS 5, 0xff means that no offered method is acceptable, 7 an unsupported command
// and 8 an unsupported address type. A refusal after the greeting comes behind the greeting's own
// answer, hence the joined strings.
INSTANTIATE_TEST_SUITE_P(
    Requests, SocksRefusalTest,
    testing::Values(
        RefusalCase{"not_socks", "GET / HTTP/1.1\r\n", ""},
        RefusalCase{"v4_bind", Bytes({4, 2, 0, 80, 1, 2, 3, 4, 0}), kRejected4},
        RefusalCase{"v4_endless_user", Bytes({4, 1, 0, 80, 1, 2, 3, 4}) + std::string(300, 'u'),
                    kRejected4},
        RefusalCase{"v4_long_user_ended",
                    Bytes({4, 1, 0, 80, 1, 2, 3, 4}) + std::string(256, 'u') + Bytes({0}),
                    kRejected4},
        RefusalCase{"v4a_endless_name",
                    Bytes({4, 1, 0, 80, 0, 0, 0, 9, 0}) + std::string(300, 'h'), kRejected4},
        RefusalCase{"v4a_empty_name", Bytes({4, 1, 0, 80, 0, 0, 0, 9, 0, 0}), kRejected4},
        RefusalCase{"v5_password_only", Bytes({5, 1, 2}), Bytes({5, 0xff})},
        RefusalCase{"v5_no_methods", Bytes({5, 0}), Bytes({5, 0xff})},
        RefusalCase{"v5_bind", kGreeting5 + Bytes({5, 2, 0, 1, 1, 2, 3, 4, 0, 80}),
                    kAccepted5 + Bytes({5, 7, 0, 1, 0, 0, 0, 0, 0, 0})},
        RefusalCase{"v5_udp", kGreeting5 + Bytes({5, 3, 0, 1, 1, 2, 3, 4, 0, 80}),
                    kAccepted5 + Bytes({5, 7, 0, 1, 0, 0, 0, 0, 0, 0})},
        RefusalCase{"v5_unknown_address_type", kGreeting5 + Bytes({5, 1, 0, 9, 1, 2}),
                    kAccepted5 + Bytes({5, 8, 0, 1, 0, 0, 0, 0, 0, 0})},
        RefusalCase{"v5_wrong_request_version", kGreeting5 + Bytes({4, 1, 0, 1}),
                    kAccepted5 + kFailureAnswer5},
        RefusalCase{"v5_empty_name", kGreeting5 + Bytes({5, 1, 0, 3, 0, 0, 80}),
                    kAccepted5 + kFailureAnswer5},
        RefusalCase{"v5_name_with_nul", kGreeting5 + Bytes({5, 1, 0, 3, 3, 'a', 0, 'b', 0, 80}),
                    kAccepted5 + kFailureAnswer5}),
    [](const auto& info) { return std::string(info.param.name); });

// The name is announced as 20 bytes and 7 have come, so the stage stays at reading. The greeting's
// answer must already be out by then, since a SOCKS 5 client may wait for it before it sends its
// request. The second half does the same for a 4a name whose terminating zero is still to come.
TEST(SocksHandshakeTest, WaitsForTheRestOfARequest) {
  SocksHandshake hs;
  hs.Feed(kGreeting5 + Bytes({5, 1, 0, 3, 20}) + "partial");
  EXPECT_EQ(hs.CurrentStage(), Stage::kReading);
  EXPECT_EQ(hs.TakeOutput(), kAccepted5);
  SocksHandshake v4;
  v4.Feed(Bytes({4, 1, 0, 80, 0, 0, 0, 1, 'u', 0}) + "host-without-end");
  EXPECT_EQ(v4.CurrentStage(), Stage::kReading);
}

// Both outcomes are asked of the same object, so forming one answer must not use up what the other
// needs. The version comes from the bytes that were fed: code 90 grants in SOCKS 4, reply code 0
// in SOCKS 5.
TEST(SocksHandshakeTest, AnswersTheConnectByVersion) {
  SocksHandshake v4;
  v4.Feed(Bytes({4, 1, 0, 80, 1, 2, 3, 4, 0}));
  EXPECT_EQ(v4.Granted(), Bytes({0, 90, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(v4.Failed(), kRejected4);

  SocksHandshake v5;
  v5.Feed(kGreeting5 + Bytes({5, 1, 0, 1, 1, 2, 3, 4, 0, 80}));
  EXPECT_EQ(v5.Granted(), Bytes({5, 0, 0, 1, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(v5.Failed(), kFailureAnswer5);
}

}  // namespace
}  // namespace vesk::tunnel
