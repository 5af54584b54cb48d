#include "platform/os_error.hpp"

#include <cerrno>
#include <cstring>

namespace velmora {

namespace {

// strerror_r comes in two shapes (GNU returns a pointer that may or may not be
// the buffer, XSI fills the buffer and returns a status); overloads take either.
[[maybe_unused]] const char* strerror_result(const char* gnu_result, const char*) {
  return gnu_result;
}

[[maybe_unused]] const char* strerror_result(int xsi_status, const char* buffer) {
  return xsi_status == 0 ? buffer : nullptr;
}

}  // namespace

std::string os_error_text(int errnum) {
  char buffer[256] = {};
  const char* message = strerror_result(strerror_r(errnum, buffer, sizeof buffer), buffer);
  std::string text = (message != nullptr && message[0] != '\0')
                         ? std::string(message)
                         : "Unknown error " + std::to_string(errnum);
  text += " (os error ";
  text += std::to_string(errnum);
  text += ')';
  return text;
}

std::string last_os_error_text() {
  return os_error_text(errno);
}

Failure os_failure(int errnum) {
  return fail(os_error_text(errnum));
}

Failure last_os_failure() {
  return os_failure(errno);
}

}  // namespace velmora
