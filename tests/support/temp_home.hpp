#pragma once

#include <optional>
#include <string>

namespace vesk::test {

// A fresh directory under /tmp, removed with everything in it when the object goes away.
class TempDir {
 public:
  TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  ~TempDir();
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Points HOME at a fresh temporary directory for the object's lifetime, so that nothing a test
// does reaches the real user's files.
class TempHome {
 public:
  TempHome();
  TempHome(const TempHome&) = delete;
  TempHome& operator=(const TempHome&) = delete;
  ~TempHome();
  const std::string& path() const { return dir_.path(); }

 private:
  TempDir dir_;
  std::optional<std::string> saved_;
};

// Writes a whole file, creating its directory; fails the running test on error.
void WriteText(const std::string& path, const std::string& text);

}  // namespace vesk::test
