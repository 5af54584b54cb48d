#pragma once

// The operating system's own error text, in the one form every failure of the
// platform layer carries: the system's message, then " (os error N)".

#include <string>

#include "platform/result.hpp"

namespace velmora {

// The system's message for errnum (in the process's message locale) followed by
// " (os error ", the number and ")", e.g. "No such file or directory (os error 2)".
std::string os_error_text(int errnum);

// os_error_text of the calling thread's current errno.
std::string last_os_error_text();

// The same texts as a failure value.
Failure os_failure(int errnum);
Failure last_os_failure();

}  // namespace velmora
