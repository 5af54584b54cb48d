#include "platform/environment.hpp"

#include <cerrno>
#include <cstdlib>

#include "platform/os_error.hpp"

namespace velmora {

bool env_defined(const char* name) {
  return std::getenv(name) != nullptr;
}

std::optional<std::string> env_value(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

Status set_env(const char* name, const std::string& value) {
  if (::setenv(name, value.c_str(), 1) != 0) return fail(last_os_error_text());
  return {};
}

}  // namespace velmora
