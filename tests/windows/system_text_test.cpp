/*
 * Checks that common Win32 and Winsock error codes map to fixed Chinese texts, while other codes
 * keep the message Windows supplies.
 */
#include "base/system_text.hpp"

#include <gtest/gtest.h>
#include <winsock2.h>
#include <windows.h>

namespace vesk {
namespace {

TEST(SystemText, CommonCausesAreChineseOnEveryWindows) {
  struct Case {
    DWORD code;
    const char* text;
  };
  const Case cases[] = {
      {WSAECONNREFUSED, "连接被拒绝"},       {WSAETIMEDOUT, "连接超时"},
      {WSAEHOSTUNREACH, "无法到达主机"},     {WSAENETUNREACH, "网络不可达"},
      {WSAECONNRESET, "连接被对方重置"},     {ERROR_FILE_NOT_FOUND, "文件或目录不存在"},
      {ERROR_PATH_NOT_FOUND, "文件或目录不存在"}, {ERROR_ACCESS_DENIED, "权限不足"},
      {ERROR_DIRECTORY, "路径中有一部分不是目录"}, {ERROR_DISK_FULL, "磁盘空间不足"},
      {WSAHOST_NOT_FOUND, "找不到该主机"},   {WSATRY_AGAIN, "暂时无法解析主机名,请稍后再试"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SystemErrorText(static_cast<int>(c.code)), c.text) << c.code;
  }
  // The resolver's own function must word this code as SystemErrorText does in the table above.
  EXPECT_EQ(ResolverErrorText(WSAHOST_NOT_FOUND), "找不到该主机");
}

TEST(SystemText, OtherCausesKeepTheSystemsOwnWords) {
  // In the user's own language, as Windows words it.
  const std::string text = SystemErrorText(ERROR_SHARING_VIOLATION);
  EXPECT_FALSE(text.empty());
  // The exact message depends on the system language, so the test can only require some text
  // without this phrase.
  EXPECT_EQ(text.find("系统错误"), std::string::npos) << text;
}

}  // namespace
}  // namespace vesk
