#pragma once

// HTTPS GETs whose bodies are handed over chunk by chunk, so that a large
// download never sits in memory. One stream keeps one libcurl handle, so
// consecutive GETs to the same server reuse the connection. Redirects are
// never followed and no header of our own is sent.
//
// libcurl hands the body over one TLS record or HTTP/2 frame at a time, about
// 16 KiB, far more often than anyone can watch a download move. The stream
// gathers those writes into chunks of up to kHttpChunkBytes and hands a chunk
// over when it is full, when kHttpChunkInterval has passed since the previous
// one (so that a slow line still moves), and at the end of the body; a chunk
// never spans two GETs.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <limits>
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

// The most body bytes one chunk holds, and the longest a chunk waits for more
// once bytes are there.
inline constexpr std::size_t kHttpChunkBytes = 256 * 1024;
inline constexpr std::chrono::milliseconds kHttpChunkInterval{100};

// Told about one response as it arrives. Either call may stop the transfer.
class HttpStreamReceiver {
 public:
  virtual ~HttpStreamReceiver() = default;
  // The final response head arrived (interim 1xx heads are not reported).
  // Returning false ends the transfer before any body byte is delivered.
  virtual bool on_status(long status) = 0;
  // One non-empty chunk of the body, at most kHttpChunkBytes unless room()
  // made the stream hand over one of libcurl's writes on its own. Returning
  // false ends the transfer.
  virtual bool on_chunk(std::string_view chunk) = 0;
  // How many more body bytes the receiver takes before it refuses. No chunk is
  // gathered past it: the write that would pass it is handed over on its own,
  // after the bytes gathered before it, so that a refusal falls on exactly the
  // bytes it would fall on if every write were a chunk of its own.
  virtual std::uint64_t room() const { return std::numeric_limits<std::uint64_t>::max(); }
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
  // the transfer ends; only one call at a time per stream. The bytes gathered
  // when the body ends, or breaks off, are handed over before the call returns.
  HttpStreamOutcome get(const std::string& url, HttpStreamReceiver& receiver);

 private:
  struct State;
  explicit HttpStream(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace velmora
