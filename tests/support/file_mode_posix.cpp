/*
 * Compares a file's permission bits with the expected ones through stat.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/file_mode.hpp"

namespace vesk::test {

void ExpectPermissions(const std::string& path, unsigned bits) {
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0) << path;
  // The mask drops the file type: a regular file's 0100600 compares as 0600.
  EXPECT_EQ(st.st_mode & 0777, bits) << "permissions of " << path;
}

}  // namespace vesk::test
