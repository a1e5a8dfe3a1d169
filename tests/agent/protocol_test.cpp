/*
 * Checks the ssh-agent messages that the protocol functions build and parse, with no agent or
 * socket involved. Expected bytes are put together by hand from a type byte, U32 counts and Frame,
 * which puts a length before a string. The parsers are held to one rule: a message is read whole
 * or refused, so a missing byte and an extra one both fail.
 */
#include "agent/protocol.hpp"

#include <gtest/gtest.h>

namespace vesk::agent {
namespace {

// Big-endian, as the protocol sends its numbers: U32(2) gives 00 00 00 02. Each cast keeps the low
// eight bits, so the shifted values need no mask.
std::string U32(uint32_t v) {
  return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
          static_cast<char>(v)};
}

const std::string kEd25519Blob = Frame("ssh-ed25519") + Frame(std::string(32, '\x01'));

TEST(AgentProtocol, IdentitiesReadBackAsWritten) {
  // The second key is no valid RSA key, yet it must come back unchanged: the list parser treats
  // key blobs as opaque bytes.
  const std::vector<Identity> keys{{kEd25519Blob, "me@laptop"}, {Frame("ssh-rsa") + "x", ""}};
  const std::string answer = IdentitiesAnswer(keys);
  // Comparing with hand-built bytes matters because a mistake shared by writer and parser would
  // cancel out in the round trip below.
  EXPECT_EQ(answer, std::string(1, '\x0c') + U32(2) + Frame(kEd25519Blob) + Frame("me@laptop") +
                        Frame(Frame("ssh-rsa") + "x") + Frame(""));
  EXPECT_EQ(ParseIdentities(answer), keys);
  // An empty list is a valid answer and must stay distinct from a refused one.
  EXPECT_EQ(ParseIdentities(IdentitiesAnswer({})), std::vector<Identity>{});
}

TEST(AgentProtocol, MalformedKeyListsAreRefusedWhole) {
  const std::string one = Frame(kEd25519Blob) + Frame("c");
  // In the case with U32(100), the length claims 100 bytes while only 10 follow: "short" and the
  // framed "c".
  const std::string cases[] = {
      "",                                                     // nothing
      std::string(1, '\x05'),                                 // a failure, not a list
      std::string(1, '\x0c'),                                 // no count
      std::string(1, '\x0c') + U32(2) + one,                  // fewer keys than counted
      std::string(1, '\x0c') + U32(1) + one + "!",            // bytes after the last key
      std::string(1, '\x0c') + U32(1) + Frame(kEd25519Blob),  // no comment
      std::string(1, '\x0c') + U32(1) + U32(100) + "short" + Frame("c"),
      std::string(1, '\x0c') + U32(0xffffffff) + one,  // a count no message could hold
  };
  for (const auto& message : cases)
    EXPECT_FALSE(ParseIdentities(message)) << testing::PrintToString(message);
}

TEST(AgentProtocol, SignRequestsAndTheirFlags) {
  const std::string request =
      std::string(1, '\x0d') + Frame(kEd25519Blob) + Frame("to be signed") + U32(4);
  auto parsed = ParseSignRequest(request);
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->key_blob, kEd25519Blob);
  EXPECT_EQ(parsed->data, "to be signed");
  EXPECT_EQ(parsed->flags, 4u);
  // The flags are the last four bytes, so dropping one leaves three, too few for the number.
  EXPECT_FALSE(ParseSignRequest(request.substr(0, request.size() - 1)));
  EXPECT_FALSE(ParseSignRequest(request + "x"));
  EXPECT_FALSE(ParseSignRequest("\x0b"));
}

TEST(AgentProtocol, SignaturesAreReadOnlyFromWholeAnswers) {
  const std::string answer = std::string(1, '\x0e') + Frame("signature");
  EXPECT_EQ(ParseSignature(answer), "signature");
  // The first case drops one byte: the frame still claims 9 bytes for "signature" but holds 8.
  for (const std::string& bad : {answer.substr(0, answer.size() - 1), answer + "x",
                                 std::string(1, '\x0e'), FailureAnswer(), std::string()}) {
    EXPECT_EQ(ParseSignature(bad), std::nullopt) << testing::PrintToString(bad);
  }
}

TEST(AgentProtocol, KeyTypeNames) {
  EXPECT_EQ(KeyTypeName(kEd25519Blob), "ssh-ed25519");
  EXPECT_EQ(KeyTypeName(Frame("sk-ssh-ed25519@openssh.com")), "sk-ssh-ed25519@openssh.com");
  // An unusable name comes back as an empty string. U32(20) claims 20 bytes where 5 follow; the
  // last two have correct lengths but contain a space and a NUL.
  for (const std::string& bad : {std::string(), U32(20) + "short", Frame(""), Frame("two words"),
                                 Frame(std::string("nul\0", 4))}) {
    EXPECT_EQ(KeyTypeName(bad), "") << testing::PrintToString(bad);
  }
}

TEST(AgentProtocol, FramesCarryTheirLength) {
  // The length does not count its own four bytes: the one-byte request gets 00 00 00 01 in front.
  EXPECT_EQ(Frame(RequestIdentities()), std::string("\0\0\0\x01\x0b", 5));
  // 00 04 00 01 is 4 * 65536 + 1, which is 0x40001; the two non-zero bytes would expose a wrong
  // byte order.
  EXPECT_EQ(FrameLength(std::string("\x00\x04\x00\x01", 4)), 0x40001u);
  EXPECT_EQ(MessageType(FailureAnswer()), kFailure);
  EXPECT_EQ(MessageType(""), std::nullopt);
}

}  // namespace
}  // namespace vesk::agent
