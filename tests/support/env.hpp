#pragma once

#include <optional>
#include <string>
#include <utility>

namespace vesk::test {

// The variable the program reads the user's home directory from on this platform.
extern const char* const kHomeVariable;

// The variable's value; nullopt when it is not set.
std::optional<std::string> GetEnv(const std::string& name);
// Sets the variable, or removes it for nullopt.
void SetEnv(const std::string& name, const std::optional<std::string>& value);

// Sets (or removes) an environment variable for the object's lifetime.
class ScopedEnv {
 public:
  ScopedEnv(std::string name, const std::optional<std::string>& value)
      : name_(std::move(name)), saved_(GetEnv(name_)) {
    SetEnv(name_, value);
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;
  ~ScopedEnv() { SetEnv(name_, saved_); }

 private:
  std::string name_;
  std::optional<std::string> saved_;
};

}  // namespace vesk::test
