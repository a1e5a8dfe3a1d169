/*
 * Parses a known_hosts file and judges a server's key against it. Parse turns each line that is
 * neither blank nor a comment into an Entry through ParseEntry, and one bad line fails the whole
 * file. Lookup then walks the entries and lets Matches compare the host, by HMAC for hashed
 * entries and by WildcardMatch for the others. Plain patterns compare without regard to case only
 * because ParseEntry lowers them and Lookup lowers the host before calling Matches.
 */
#include "known_hosts/known_hosts.hpp"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <algorithm>
#include <cctype>

#include "base/base64.hpp"

namespace vesk::known_hosts {
namespace {

constexpr size_t kSha1Size = 20;

std::vector<std::string_view> Fields(std::string_view line) {
  std::vector<std::string_view> out;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
    if (i > start) out.push_back(line.substr(start, i - start));
  }
  return out;
}

// Empty pieces are kept, which ParseEntry counts on: "|1|salt|hash" splits into four parts, the
// first of them empty.
std::vector<std::string> Split(std::string_view text, char sep) {
  std::vector<std::string> out;
  size_t start = 0;
  for (;;) {
    size_t at = text.find(sep, start);
    out.emplace_back(text.substr(start, at == std::string_view::npos ? at : at - start));
    if (at == std::string_view::npos) return out;
    start = at + 1;
  }
}

std::string Lower(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

// The first string of a wire-encoded key: its type name.
std::string_view BlobType(std::string_view blob) {
  if (blob.size() < 4) return {};
  // The length is four bytes, highest first: 00 00 00 0b is 11, the size of "ssh-ed25519" that
  // follows.
  size_t len = (size_t{static_cast<unsigned char>(blob[0])} << 24) |
               (size_t{static_cast<unsigned char>(blob[1])} << 16) |
               (size_t{static_cast<unsigned char>(blob[2])} << 8) |
               size_t{static_cast<unsigned char>(blob[3])};
  // Subtracting from the size, known to be at least 4 here, avoids the overflow that len + 4 could
  // have where size_t has 32 bits.
  if (len > blob.size() - 4) return {};
  return blob.substr(4, len);
}

std::string HmacSha1(const std::string& key, const std::string& data) {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  HMAC(EVP_sha1(), key.data(), static_cast<int>(key.size()),
       reinterpret_cast<const unsigned char*>(data.data()), data.size(), out, &len);
  return std::string(reinterpret_cast<char*>(out), len);
}

}  // namespace

bool WildcardMatch(std::string_view pattern, std::string_view text) {
  // Greedy with a single backtrack point: linear in practice, never exponential.
  size_t p = 0, t = 0, star = std::string_view::npos, mark = 0;
  while (t < text.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == text[t])) {
      ++p;
      ++t;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      mark = t;
    } else if (star != std::string_view::npos) {
      // After a mismatch the last "*" takes one more character and matching resumes behind it. For
      // "*.a" against "x.b.a", the dot first matches at index 1, "a" fails on "b", and the retry
      // succeeds from index 3.
      p = star + 1;
      t = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

// The line must hold at least one field, since fields[0] is read unchecked; Parse skips blank
// lines for that reason.
Result<KnownHosts::Entry> KnownHosts::ParseEntry(std::string_view line, int number) {
  auto fields = Fields(line);
  Entry entry;
  entry.line = number;
  size_t at = 0;
  if (fields[0].starts_with('@')) {
    if (fields[0] == "@cert-authority") {
      entry.marker = Marker::kCertAuthority;
    } else if (fields[0] == "@revoked") {
      entry.marker = Marker::kRevoked;
    } else {
      return Fail(Format("未知标记 %s", fields[0]));
    }
    at = 1;
  }
  if (fields.size() < at + 3) return Fail("缺少主机、密钥类型或密钥");
  const std::string_view hosts = fields[at];
  const std::string_view type = fields[at + 1];
  auto blob = Base64Decode(fields[at + 2]);
  // The type is written twice, as a field and inside the key, and both must agree. A blob too
  // short for its type yields an empty name, which no field can equal.
  if (!blob || BlobType(*blob) != type) return Fail("密钥无效");
  entry.key_blob = std::move(*blob);

  if (hosts.starts_with('|')) {
    auto parts = Split(hosts, '|');
    if (parts.size() != 4 || parts[1] != "1") return Fail("散列主机格式无效");
    auto salt = Base64Decode(parts[2]);
    auto hash = Base64Decode(parts[3]);
    if (!salt || !hash || salt->size() != kSha1Size || hash->size() != kSha1Size)
      return Fail("散列主机格式无效");
    entry.salt = std::move(*salt);
    entry.hash = std::move(*hash);
  } else {
    entry.patterns = Split(Lower(hosts), ',');
  }
  return entry;
}

Result<KnownHosts> KnownHosts::Parse(std::string_view text, const std::string& file) {
  KnownHosts out;
  out.file_ = file;
  int number = 0;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    // When the last line has no line feed this goes one past the size, which ends the loop. Blank
    // and comment lines still count in number, so errors and matches point to the real line.
    start = end + 1;
    ++number;
    if (line.ends_with('\r')) line.remove_suffix(1);
    size_t first = line.find_first_not_of(" \t");
    if (first == std::string_view::npos || line[first] == '#') continue;
    auto entry = ParseEntry(line.substr(first), number);
    if (!entry) return Fail(Error::Wrap(entry.error(), "%s 第 %d 行格式错误: %w", file, number));
    out.entries_.push_back(std::move(*entry));
  }
  return out;
}

bool KnownHosts::Matches(const Entry& entry, const std::string& host, int port) {
  // Port 22 uses the bare name and other ports the bracketed form, so host "h" on 2222 is hashed
  // as "[h]:2222". A plain pattern in brackets is compared with the bracketed form even on port
  // 22.
  const std::string bracketed = "[" + host + "]:" + std::to_string(port);
  if (!entry.hash.empty()) {
    return HmacSha1(entry.salt, port == 22 ? host : bracketed) == entry.hash;
  }
  bool matched = false;
  for (const auto& raw : entry.patterns) {
    const bool negated = raw.starts_with('!');
    const std::string_view pattern = std::string_view(raw).substr(negated ? 1 : 0);
    // A pattern without a port stands for port 22 only.
    const bool hit = pattern.starts_with('[') ? WildcardMatch(pattern, bracketed)
                                              : port == 22 && WildcardMatch(pattern, host);
    // An exclusion wins over the other patterns of its line wherever it stands, but other entries
    // may still match the host.
    if (hit && negated) return false;
    matched = matched || hit;
  }
  return matched;
}

HostKeyMatch KnownHosts::Lookup(std::string_view host, int port, std::string_view key_blob) const {
  // Revoked keys get a pass of their own first, so a @revoked line wins even when an earlier line
  // lists the key as known. The hosts on that line are not consulted: the key is refused for every
  // host.
  for (const auto& e : entries_) {
    if (e.marker == Marker::kRevoked && e.key_blob == key_blob)
      return {HostKeyStatus::kRevoked, e.line};
  }
  const std::string name = Lower(host);
  bool host_seen = false;
  for (const auto& e : entries_) {
    if (e.marker != Marker::kNone || !Matches(e, name, port)) continue;
    if (e.key_blob == key_blob) return {HostKeyStatus::kKnown, e.line};
    // A differing key does not end the search, because a host may have several entries, one for
    // each key type for example. kChanged is returned only when the host matched and none of its
    // entries held this key.
    host_seen = true;
  }
  return {host_seen ? HostKeyStatus::kChanged : HostKeyStatus::kUnknown, 0};
}

Error KnownHosts::RevokedError(const HostKeyMatch& match) const {
  return Error(Format("主机密钥已被吊销(%s 第 %d 行)", file_, match.line));
}

}  // namespace vesk::known_hosts
