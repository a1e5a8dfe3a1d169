#include <algorithm>

#include "base/files_read.hpp"

namespace vesk {
namespace {

Error FileTooLarge(const std::string& path, uint64_t limit) {
  return Error(Format("%s 过大,超过 %s 字节的上限", path, std::to_string(limit)));
}

}  // namespace

Error NotRegularFile(const std::string& path) {
  return Error(Format("%s 不是普通文件,拒绝读取", path));
}

Result<std::string> ReadToLimit(const std::string& path, uint64_t size, uint64_t limit,
                                const std::function<Result<size_t>(char*, size_t)>& read) {
  if (size > limit) return Fail(FileTooLarge(path, limit));
  // Room for one byte more than the file holds, so that the read that sees its end needs no
  // growth.
  const uint64_t cap = limit + 1;
  std::string out(static_cast<size_t>(std::min(size + 1, cap)), '\0');
  size_t got = 0;
  for (;;) {
    if (got == out.size()) {
      if (got >= cap) return Fail(FileTooLarge(path, limit));
      out.resize(static_cast<size_t>(std::min<uint64_t>(std::max<size_t>(got * 2, 65536), cap)));
    }
    auto n = read(out.data() + got, out.size() - got);
    if (!n) return Fail(n.error());
    if (*n == 0) break;
    got += *n;
  }
  out.resize(got);
  return out;
}

}  // namespace vesk
