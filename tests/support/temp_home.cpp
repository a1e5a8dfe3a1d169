/*
 * Gives tests a randomly named directory that is removed with its contents, and a helper that
 * writes text files and creates missing parent directories.
 */
#include "support/temp_home.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>

#include "base/utf8_path.hpp"

namespace vesk::test {

namespace fs = std::filesystem;

TempDir::TempDir() {
  std::random_device entropy;
  for (int attempt = 0; attempt < 100; ++attempt) {
    char name[32];
    std::snprintf(name, sizeof name, "vesk-test-%08x%08x", entropy(), entropy());
    const fs::path dir = fs::temp_directory_path() / name;
    std::error_code error;
    // False for a name already taken as well as for an error, so an existing directory is not
    // adopted; after 100 failures the program aborts.
    if (!fs::create_directory(dir, error)) continue;
    // Owner only, as mkdtemp makes it, so that tests of permission bits start from a known state.
    fs::permissions(dir, fs::perms::owner_all, error);
    path_ = Utf8FromPath(dir);
    return;
  }
  std::abort();
}

TempDir::~TempDir() {
  // Collects removal errors, because an exception must not leave a destructor.
  std::error_code ignored;
  fs::remove_all(PathFromUtf8(path_), ignored);
}

void WriteText(const std::string& path, const std::string& text) {
  fs::create_directories(PathFromUtf8(path).parent_path());
  std::ofstream out(PathFromUtf8(path), std::ios::binary | std::ios::trunc);
  out << text;
  ASSERT_TRUE(out.good()) << path;
}

}  // namespace vesk::test
