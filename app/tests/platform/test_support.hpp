#pragma once

// Temporary folders and environment changes that tests undo after themselves.

#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#include "support/temporary_folder.hpp"

namespace velmora::test {

// Remembers a variable and puts it back (or removes it) when leaving scope.
class EnvRestore {
 public:
  explicit EnvRestore(const char* name) : name_(name) {
    if (const char* value = ::getenv(name)) saved_ = value;
  }
  // Remembers the variable, then sets it to `value` (or removes it, given nothing).
  EnvRestore(const char* name, const std::optional<std::string>& value) : EnvRestore(name) {
    set(value);
  }
  EnvRestore(const EnvRestore&) = delete;
  EnvRestore& operator=(const EnvRestore&) = delete;
  ~EnvRestore() {
    if (saved_) {
      ::setenv(name_.c_str(), saved_->c_str(), 1);
    } else {
      ::unsetenv(name_.c_str());
    }
  }
  // Sets the variable, or removes it when given nothing.
  void set(const std::optional<std::string>& value) const {
    if (value) {
      ::setenv(name_.c_str(), value->c_str(), 1);
    } else {
      ::unsetenv(name_.c_str());
    }
  }

 private:
  std::string name_;
  std::optional<std::string> saved_;
};

}  // namespace velmora::test
