/*
 * Feeds libssh error messages to SshErrorText and compares the whole text shown to the user. The
 * table covers socket errors, disconnects, key and algorithm problems, and refused channels, along
 * with messages that fit no known pattern.
 */
#include "ssh/error_text.hpp"

#include <gtest/gtest.h>

namespace vesk::ssh {
namespace {

TEST(SshErrorText, CommonFailuresAreChineseAndTheRestKeepsLibsshsWords) {
  struct Case {
    const char* libssh;
    const char* told;
  };
  // Details choose the wording. A disconnect with no reason after its code gets the short
  // sentence, with no empty quotation. Channel error 1 reads as forwarding forbidden and 2 as a
  // failed connect, while 9 and a garbled message share the general refusal. From "10000 (0x2710)"
  // only the decimal number is kept.
  const Case cases[] = {
      {"Socket error: disconnected", "服务器关闭了连接"},
      {"Socket error: Connection reset by peer", "连接被对方重置"},
      {"Socket error: Some other trouble", "网络错误(Some other trouble)"},
      {"Writing packet: error on socket (or connection closed): Broken pipe", "连接已断开"},
      {"Received SSH_MSG_DISCONNECT: 2:Too many authentication failures",
       "服务器断开了连接: 认证失败次数过多"},
      {"Received SSH_MSG_DISCONNECT: 11:", "服务器断开了连接"},
      // The reason is the server's: quoted, its controls and direction overrides made visible.
      {"Received SSH_MSG_DISCONNECT: 11:bye\r\n\xe2\x80\xae\x1b[31m",
       "服务器断开了连接,服务器给出的原因: “bye\\r\\n\\u202e\\x1b[31m”"},
      {"The 'rsa-sha2-512' key type of size 768 is not allowed by RSA_MIN_SIZE",
       "RSA 密钥只有 768 位,过短不安全,不予使用(至少需要 1024 位)"},
      {"Too much prompts requested by the server: 10000 (0x2710)",
       "服务器的键盘交互认证一次提出了 10000 个问题,超出上限,已中止"},
      {"kex error : no match for method kex algos: server [diffie-hellman-group1-sha1], client "
       "[curve25519-sha256]",
       "与服务器没有共同的密钥交换算法(server [diffie-hellman-group1-sha1], client "
       "[curve25519-sha256])"},
      {"kex error : no match for method server host key algo: server [ssh-dss], client "
       "[ssh-ed25519]",
       "与服务器没有共同的主机密钥算法(server [ssh-dss], client [ssh-ed25519])"},
      {"kex error : no match for method encryption client->server: server [x], client [y]",
       "与服务器没有共同的加密算法(server [x], client [y])"},
      {"Timeout connecting to web01", "等待服务器超时"},
      {"Channel opening failure: channel 3 error (1) open failed", "服务器禁止转发(open failed)"},
      {"Channel opening failure: channel 0 error (2) connect failed: Connection refused",
       "服务器无法连接(connect failed: Connection refused)"},
      {"Channel opening failure: channel 1 error (9) odd", "通道被拒绝(odd)"},
      {"Channel opening failure: garbled", "通道被拒绝(garbled)"},
      {"Channel request pty-req failed", "SSH 错误(Channel request pty-req failed)"},
      {"", "SSH 错误"},
  };
  // The input is printed on failure, since it is what tells the rows apart.
  for (const Case& c : cases) EXPECT_EQ(SshErrorText(c.libssh), c.told) << c.libssh;
}

}  // namespace
}  // namespace vesk::ssh
