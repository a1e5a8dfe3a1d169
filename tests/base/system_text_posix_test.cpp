/*
 * Checks the Chinese texts for errno values, resolver failures and error strings from libraries.
 * Codes without a translation fall back to the system's own words in brackets.
 */
#include "base/system_text.hpp"

#include <gtest/gtest.h>
#include <netdb.h>

#include <cerrno>
#include <cstring>

namespace vesk {
namespace {

TEST(SystemText, CommonCausesAreChineseAndTheRestKeepsTheSystemsWords) {
  struct Case {
    int code;
    const char* text;
  };
  // EXDEV stands for the untranslated codes; its expected words are glibc's English ones.
  const Case cases[] = {
      {ECONNREFUSED, "连接被拒绝"},
      {ETIMEDOUT, "连接超时"},
      {EHOSTUNREACH, "无法到达主机"},
      {ENETUNREACH, "网络不可达"},
      {ECONNRESET, "连接被对方重置"},
      {ENOENT, "文件或目录不存在"},
      {EACCES, "权限不足"},
      {ENOTDIR, "路径中有一部分不是目录"},
      {ENOSPC, "磁盘空间不足"},
      {ENOTTY, "不是终端"},
      {EXDEV, "系统错误(Invalid cross-device link)"},
  };
  for (const Case& c : cases) EXPECT_EQ(SystemErrorText(c.code), c.text) << c.code;
}

TEST(SystemText, EveryResolverFailureIsTold) {
  struct Case {
    int code;
    const char* text;
  };
  // Two codes share one text, and EAI_BADFLAGS shows the fallback.
  const Case cases[] = {
      {EAI_NONAME, "找不到该主机"},
      {EAI_AGAIN, "暂时无法解析主机名,请稍后再试"},
      {EAI_FAIL, "域名服务器无法解析该主机名"},
      {EAI_NODATA, "该主机名没有可用的地址"},
      {EAI_ADDRFAMILY, "该主机名没有可用的地址"},
      {EAI_SERVICE, "端口无效"},
      {EAI_MEMORY, "内存不足"},
      {EAI_BADFLAGS, "名称解析失败(Bad value for ai_flags)"},
  };
  for (const Case& c : cases) EXPECT_EQ(ResolverErrorText(c.code), c.text) << c.code;
  // EAI_SYSTEM only says that the cause is in errno, so the second argument decides the text.
  EXPECT_EQ(ResolverErrorText(EAI_SYSTEM, ECONNREFUSED), "连接被拒绝");
}

TEST(SystemText, LibraryTextsOfCommonCausesAreRecognised) {
  EXPECT_EQ(KnownSystemText(std::strerror(ECONNRESET)), "连接被对方重置");
  EXPECT_EQ(KnownSystemText("Connection reset by peer"), "连接被对方重置");
  // An unknown text gives no value instead of a bracketed one, so the caller can tell that nothing
  // matched.
  EXPECT_EQ(KnownSystemText("Something else"), std::nullopt);
}

}  // namespace
}  // namespace vesk
