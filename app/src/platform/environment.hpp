#pragma once

// The process's own environment variables.
//
// The C library's environment is not guarded against a change from another
// thread: set variables at start-up, before the launcher starts any thread.

#include <optional>
#include <string>

#include "platform/result.hpp"

namespace velmora {

// True when the variable is present, even with the empty text as its value.
bool env_defined(const char* name);

// The variable's value (a copy), or nothing when it is not present.
std::optional<std::string> env_value(const char* name);

// Sets the variable in this process's environment, replacing any value; the
// failure text is the operating system's error text.
Status set_env(const char* name, const std::string& value);

}  // namespace velmora
