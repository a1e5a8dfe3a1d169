#include "base/system_text.hpp"

namespace vesk {

std::string_view CauseText(SystemCause cause) {
  switch (cause) {
    case SystemCause::kRefused: return "连接被拒绝";
    case SystemCause::kTimedOut: return "连接超时";
    case SystemCause::kHostUnreachable: return "无法到达主机";
    case SystemCause::kNetworkUnreachable: return "网络不可达";
    case SystemCause::kNetworkDown: return "网络已断开";
    case SystemCause::kReset: return "连接被对方重置";
    case SystemCause::kAborted: return "连接被中止";
    case SystemCause::kBrokenPipe: return "连接已断开";
    case SystemCause::kNotFound: return "文件或目录不存在";
    case SystemCause::kAccessDenied: return "权限不足";
    case SystemCause::kNotPermitted: return "不允许的操作";
    case SystemCause::kNotADirectory: return "路径中有一部分不是目录";
    case SystemCause::kIsADirectory: return "是一个目录";
    case SystemCause::kDiskFull: return "磁盘空间不足";
    case SystemCause::kQuotaExceeded: return "超出磁盘配额";
    case SystemCause::kReadOnly: return "文件系统只读";
    case SystemCause::kExists: return "文件已存在";
    case SystemCause::kNameTooLong: return "文件名太长";
    case SystemCause::kTooManyFiles: return "打开的文件太多";
    case SystemCause::kNotATerminal: return "不是终端";
    case SystemCause::kInvalidHandle: return "句柄无效(不是控制台?)";
    case SystemCause::kIo: return "输入输出错误";
    case SystemCause::kOutOfMemory: return "内存不足";
    case SystemCause::kAddressInUse: return "端口已被占用";
    case SystemCause::kAddressNotAvailable: return "本机没有这个地址";
    case SystemCause::kHostNotFound: return "找不到该主机";
    case SystemCause::kResolveAgain: return "暂时无法解析主机名,请稍后再试";
    case SystemCause::kResolveFailed: return "域名服务器无法解析该主机名";
    case SystemCause::kNoAddress: return "该主机名没有可用的地址";
    case SystemCause::kBadPort: return "端口无效";
  }
  return "未知错误";
}

std::string OtherSystemText(std::string_view description) {
  return "系统错误(" + std::string(description) + ")";
}

}  // namespace vesk
