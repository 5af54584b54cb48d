#pragma once

// One HTTPS GET whose whole body is wanted at once (small documents such as the
// release catalog). A new libcurl handle per call: nothing is shared or reused.

#include <chrono>
#include <cstddef>
#include <string>

namespace velmora {

struct HttpGetSettings {
  // Covers the whole exchange, from the start of the request to the last body byte.
  std::chrono::milliseconds total_timeout{20'000};
  std::string ca_file;  // CA bundle replacing the system one; empty: the system bundle
  // A body longer than this is not read further (ends as body_too_large).
  std::size_t max_body_bytes = 16 * 1024 * 1024;
};

enum class HttpGetEnd {
  completed,       // the head and the whole body arrived (or the status was not 2xx)
  setup_failed,    // the client could not be set up
  not_answered,    // no response head: bad URL, name, connection, TLS, time-out
  body_failed,     // a 2xx head arrived, then the body broke off or the time-out struck
  body_too_large,  // a 2xx head arrived and the body passed max_body_bytes
};

struct HttpGetResult {
  HttpGetEnd end = HttpGetEnd::not_answered;
  long status = 0;           // the final head's status; 0 when none arrived
  std::string content_type;  // the Content-Type header as sent; empty without one
  std::string body;          // the body bytes; only those of a 2xx answer are read
  std::string error;         // libcurl's text when the GET did not complete
};

// Sends a GET of `url`: redirects are not followed, no header of our own is set,
// the proxy comes from the environment as libcurl takes it by default.
HttpGetResult http_get(const std::string& url, const HttpGetSettings& settings);

}  // namespace velmora
