// Sets a variable of the process environment for one scope and puts the old value back
// afterwards. SDL copies the environment when it first reads it and drops the copy in
// SDL_Quit, so a change reaches SDL at its next start and every child process at once.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>

namespace dunmarrow::testing {

class ScopedEnvironment {
 public:
  ScopedEnvironment(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    ::setenv(name, value.c_str(), 1);
  }
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;
  ~ScopedEnvironment() {
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

}  // namespace dunmarrow::testing
