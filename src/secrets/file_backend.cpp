#include "secrets/file_backend.hpp"

#include <chrono>
#include <utility>

#include "base/base64.hpp"
#include "base/file_lock.hpp"
#include "base/files.hpp"
#include "base/scrub.hpp"

namespace vesk::secrets {
namespace {

constexpr size_t kSaltBytes = 16;
// Far above what any number of saved secrets needs.
constexpr uint64_t kFileLimit = uint64_t{64} << 20;

// A save holds the lock for moments; this long means the other process is stuck.
constexpr std::chrono::milliseconds kLockWait{10000};

// Set-up writes a new store at the path of a file that could not be used. That file may still be
// worth something (it may only have been unreadable), so it is moved aside under the first free
// name of path.bak, path.bak.1, ...: an earlier kept file is never overwritten. Returns where it
// went, or nothing when there was no file.
Result<std::string> KeepUnusableFile(const std::string& path) {
  // A path that cannot even be looked at holds nothing to keep; the write that follows says why.
  const auto taken = [](const std::string& p) { return Exists(p).value_or(false); };
  if (!taken(path)) return std::string();
  std::string kept = path + ".bak";
  for (int n = 1; taken(kept); ++n) kept = path + ".bak." + std::to_string(n);
  if (auto moved = Rename(path, kept); !moved) {
    return Fail(Error::Wrap(moved.error(), "保留原 secrets 文件失败: %w"));
  }
  return kept;
}

// The table sealed under `key`; an empty text is the empty table.
Result<SecretTable> OpenTable(const Key& key, const std::string& sealed) {
  if (sealed.empty()) return SecretTable{};
  auto plain = open(key, sealed);
  if (!plain) return Fail("机密数据解密失败,文件可能已损坏");
  ScrubOnExit wipe_plain(*plain);
  auto table = ParseTable(*plain);
  if (!table) return Fail("机密数据解析失败,文件可能已损坏");
  return std::move(*table);
}

}  // namespace

fileBackend::fileBackend(std::string path) : path_(std::move(path)) {
  auto text = ReadFile(path_, kFileLimit);
  if (!text) return;
  const auto file = ParseFileOnDisk(*text);
  if (!file || file->Salt.empty() || file->Verifier.empty()) return;
  auto salt = Base64Decode(file->Salt);
  if (!salt) return;
  salt_ = std::move(*salt);
  verifier_ = file->Verifier;
  data_enc_ = file->Data;
  exists_ = true;
}

fileBackend::~fileBackend() {
  WipeTable(data_);
}

std::unique_ptr<fileBackend> newFileBackend(const std::string& path) {
  return std::make_unique<fileBackend>(path);
}

Result<void> fileBackend::Unlock(const std::string& master_password) {
  if (master_password.empty()) return Fail("主密码不能为空");
  return exists_ ? OpenStore(master_password) : SetUp(master_password);
}

Result<void> fileBackend::OpenStore(const std::string& master_password) {
  auto key = deriveKey(master_password, salt_);
  if (!key) return Fail(key.error());
  const auto verifier = open(*key, verifier_);
  if (!verifier || *verifier != kVerifierText) return Fail(ErrWrongMasterPassword());
  WipeTable(data_);
  auto table = OpenTable(*key, data_enc_);
  if (!table) {
    key_.reset();
    return Fail(table.error());
  }
  key_ = std::move(*key);
  data_ = std::move(*table);
  return {};
}

Result<void> fileBackend::SetUp(const std::string& master_password) {
  auto salt = RandomBytes(kSaltBytes);
  if (!salt) return Fail(salt.error());
  auto key = deriveKey(master_password, *salt);
  if (!key) return Fail(key.error());
  const auto kept = KeepUnusableFile(path_);
  if (!kept) return Fail(kept.error());
  salt_ = std::move(*salt);
  key_ = std::move(*key);
  WipeTable(data_);
  exists_ = true;
  if (auto written = persist(); !written) {
    // A store that is not on disk must not answer the next attempt as if it were: the same
    // password would then be refused as wrong. The kept file goes back where it was.
    key_.reset();
    salt_.clear();
    exists_ = false;
    if (!kept->empty()) (void)Rename(*kept, path_);  // the failure reported is the write's
    return written;
  }
  if (!kept->empty()) kept_notice_ = "原 secrets 文件无法使用,已另存为 " + *kept;
  return {};
}

std::string fileBackend::TakeUnlockNotice() {
  return std::exchange(kept_notice_, {});
}

Result<void> fileBackend::persist() {
  const auto verifier = seal(*key_, kVerifierText);
  if (!verifier) return Fail(verifier.error());
  std::string table = EncodeTable(data_);
  ScrubOnExit wipe_table(table);
  const auto data = seal(*key_, table);
  if (!data) return Fail(data.error());
  const std::string text = WriteFileOnDisk({Base64Encode(salt_), *verifier, *data});
  if (auto replaced = WriteFileAtomically(path_, text); !replaced) {
    if (replaced.error().step == ReplaceStep::kRename) {
      return Fail(Error::Wrap(replaced.error().cause, "替换 secrets 文件失败: %w"));
    }
    return Fail(replaced.error().cause);
  }
  verifier_ = *verifier;
  data_enc_ = *data;
  return {};
}

Result<void> fileBackend::Change(const std::function<bool(SecretTable&)>& change) {
  // Another vesk process may be saving a secret right now: take turns.
  auto lock = FileLock::Acquire(path_ + ".lock", kLockWait);
  if (!lock) return Fail(Error::Wrap(lock.error(), "锁定 secrets 文件失败: %w"));
  if (auto taken = TakeOthersChanges(); !taken) return taken;
  if (!change(data_)) return {};
  return persist();
}

Result<void> fileBackend::TakeOthersChanges() {
  auto text = ReadFile(path_, kFileLimit);
  // A file that is gone or cannot be used holds nothing to keep: this store is written anew.
  if (!text) return {};
  const auto file = ParseFileOnDisk(*text);
  if (!file || file->Data == data_enc_) return {};
  const auto verifier = open(*key_, file->Verifier);
  if (file->Salt != Base64Encode(salt_) || !verifier || *verifier != kVerifierText) {
    return Fail("secrets 文件已被另一个 vesk 进程用其他主密码重新设置,本次更改未保存");
  }
  auto table = OpenTable(*key_, file->Data);
  if (!table) return Fail(table.error());
  WipeTable(data_);
  data_ = std::move(*table);
  data_enc_ = file->Data;
  return {};
}

Result<void> fileBackend::Put(const std::string& ref, const std::string& secret) {
  if (Locked()) return Fail(ErrSecretLocked());
  return Change([&](SecretTable& table) {
    std::string& slot = table[ref];
    Scrub(slot);
    slot = secret;
    return true;
  });
}

Result<std::string> fileBackend::Get(const std::string& ref) {
  if (Locked()) return Fail(ErrSecretLocked());
  const auto it = data_.find(ref);
  if (it == data_.end()) return Fail(ErrSecretNotFound());
  return it->second;
}

Result<void> fileBackend::Delete(const std::string& ref) {
  if (Locked()) return Fail(ErrSecretLocked());
  return Change([&](SecretTable& table) {
    const auto it = table.find(ref);
    if (it == table.end()) return false;
    Scrub(it->second);
    table.erase(it);
    return true;
  });
}

}  // namespace vesk::secrets
