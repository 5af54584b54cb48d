#pragma once

// HTTPS GETs whose bodies are handed over chunk by chunk as the transport
// delivers them, so that a large download never sits in memory. One stream
// keeps one libcurl handle, so consecutive GETs to the same server reuse the
// connection. Redirects are never followed and no header of our own is sent.

#include <chrono>
#include <memory>
#include <string>
#include <string_view>

#include "platform/result.hpp"

namespace velmora {

struct HttpStreamSettings {
  std::string ca_file;  // CA bundle that replaces the system one; empty: the system bundle
  // Covers one whole request, from its start to the last byte of the body.
  std::chrono::milliseconds total_timeout{120'000};
};

// Told about one response as it arrives. Either call may stop the transfer.
class HttpStreamReceiver {
 public:
  virtual ~HttpStreamReceiver() = default;
  // The final response head arrived (interim 1xx heads are not reported).
  // Returning false ends the transfer before any body byte is delivered.
  virtual bool on_status(long status) = 0;
  // One non-empty chunk of the body. Returning false ends the transfer.
  virtual bool on_chunk(std::string_view chunk) = 0;
};

enum class HttpStreamEnd {
  completed,     // the whole body arrived
  not_answered,  // no final response head: bad URL, name, connection, TLS, time-out
  body_failed,   // the head arrived, then the body broke off or the time-out struck
  stopped,       // the receiver asked to stop
};

struct HttpStreamOutcome {
  HttpStreamEnd end = HttpStreamEnd::not_answered;
  long status = 0;    // the final head's status; 0 when none arrived
  std::string error;  // libcurl's text for not_answered and body_failed
};

class HttpStream {
 public:
  // Builds the client; a failure carries libcurl's own text.
  static Result<HttpStream> open(const HttpStreamSettings& settings);

  HttpStream(HttpStream&&) noexcept;
  HttpStream& operator=(HttpStream&&) noexcept;
  ~HttpStream();

  // Sends a GET of `url` and streams its answer into `receiver`. Blocks until
  // the transfer ends; only one call at a time per stream.
  HttpStreamOutcome get(const std::string& url, HttpStreamReceiver& receiver);

 private:
  struct State;
  explicit HttpStream(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace velmora
