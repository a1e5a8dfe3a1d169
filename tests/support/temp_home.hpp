#pragma once

#include <string>

#include "support/env.hpp"

namespace vesk::test {

// A fresh private directory under the system's temporary directory, removed with everything in
// it when the object goes away. The path is UTF-8, as the program's own paths are.
class TempDir {
 public:
  TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  ~TempDir();
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

// Points the home variable (HOME; USERPROFILE on Windows) at a fresh temporary directory for the
// object's lifetime, so that nothing a test does reaches the real user's files.
class TempHome {
 public:
  const std::string& Path() const { return dir_.Path(); }

 private:
  TempDir dir_;
  ScopedEnv home_{kHomeVariable, dir_.Path()};
};

// Writes a whole file, creating its directory; fails the running test on error.
void WriteText(const std::string& path, const std::string& text);

}  // namespace vesk::test
