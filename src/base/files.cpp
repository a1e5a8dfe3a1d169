#include <algorithm>

#include "base/files_read.hpp"

namespace vesk {
namespace {

Error FileTooLarge(const std::string& path, uint64_t limit) {
  return Error(Format("%s 过大,超过 %s 字节的上限", path, std::to_string(limit)));
}

// Reads a regular file whose size was `size` when opened, failing once more than `limit` bytes
// arrive: the file may have grown since.
Result<std::string> ReadToLimit(const std::string& path, uint64_t size, uint64_t limit,
                                const ReadSome& read) {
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

}  // namespace

Error NotRegularFile(const std::string& path) {
  return Error(Format("%s 不是普通文件,拒绝读取", path));
}

Result<std::string> ReadFile(const std::string& path, uint64_t limit, FileStamp* stamp) {
  std::string text;
  auto read = ReadRegularFile(path, stamp, [&](uint64_t size, const ReadSome& read_some) {
    auto whole = ReadToLimit(path, size, limit, read_some);
    if (!whole) return Result<void>(Fail(whole.error()));
    text = std::move(*whole);
    return Result<void>();
  });
  if (!read) return Fail(read.error());
  return text;
}

Result<void> ReadFileInPieces(const std::string& path, uint64_t limit, FileStamp* stamp,
                              const std::function<void(std::string_view)>& take) {
  return ReadRegularFile(path, stamp, [&](uint64_t size, const ReadSome& read) -> Result<void> {
    if (size > limit) return Fail(FileTooLarge(path, limit));
    // Large enough that the reads cost little beside the reader, small enough to stay in cache.
    std::string piece(size_t{1} << 18, '\0');
    uint64_t total = 0;
    for (;;) {
      auto n = read(piece.data(), piece.size());
      if (!n) return Fail(n.error());
      if (*n == 0) return {};
      total += *n;
      if (total > limit) return Fail(FileTooLarge(path, limit));
      take(std::string_view(piece.data(), *n));
    }
  });
}

std::expected<void, ReplaceError> WriteFileAtomically(const std::string& path,
                                                      std::string_view data) {
  return WriteFileAtomically(path, [data](const PutPiece& put) { return put(data); });
}

}  // namespace vesk
