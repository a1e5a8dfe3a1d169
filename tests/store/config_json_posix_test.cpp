// Reading config.json within a bounded address space, which only POSIX lets a test set.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "store/config_json.hpp"

namespace vesk::store {
namespace {

// Decodes the text with only `spare` more bytes of address space than the process holds now,
// and exits with 0 when that ends in the parser's error at the start (the cleaned first byte
// is taken for a broken byte order mark).
[[noreturn, maybe_unused]] void DecodeWithSpareMemory(const std::string& text, rlim_t spare) {
  rlim_t vm_kb = 0;
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("VmSize:")) vm_kb = std::stoul(line.substr(7));
  }
  const rlimit limit{vm_kb * 1024 + spare, vm_kb * 1024 + spare};
  setrlimit(RLIMIT_AS, &limit);
  auto cfg = DecodeConfig(text);
  const bool failed_at_start =
      !cfg && cfg.error().Text().starts_with("第 1 行第 2 列: ");
  std::exit(failed_at_start ? 0 : 1);
}

// Invalid UTF-8 used to be cleaned into a copy six times the size of the file, which was then
// parsed again. A child with little address space to spare shows that no such copy is made.
TEST(DecodeConfig, InvalidBytesAreReadInOnePassAndBoundedMemory) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer reserves address space of its own";
#else
  const std::string text(32 << 20, '\xff');
  EXPECT_EXIT(DecodeWithSpareMemory(text, 64 << 20), ::testing::ExitedWithCode(0), "");
#endif
}

}  // namespace
}  // namespace vesk::store
