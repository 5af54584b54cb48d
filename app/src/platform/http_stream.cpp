#include "platform/http_stream.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <mutex>
#include <utility>

namespace velmora {

namespace {

void init_curl_once() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool is_end_of_head(const char* data, std::size_t size) {
  return (size == 2 && data[0] == '\r' && data[1] == '\n') || (size == 1 && data[0] == '\n');
}

}  // namespace

struct HttpStream::State {
  using Clock = std::chrono::steady_clock;

  CURL* curl = nullptr;
  char error_buffer[CURL_ERROR_SIZE] = {};
  // The chunk being gathered: the one buffer the body passes through.
  std::unique_ptr<char[]> chunk = std::make_unique<char[]>(kHttpChunkBytes);

  // Per request.
  HttpStreamReceiver* receiver = nullptr;
  bool head_seen = false;
  bool stopped = false;
  long status = 0;
  std::size_t gathered = 0;
  Clock::time_point last_handover;

  ~State() {
    if (curl) curl_easy_cleanup(curl);
  }

  // Called once per header line, for every head of the response (interim
  // 1xx heads included); the empty line closes a head.
  static std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
    auto* self = static_cast<State*>(user);
    const std::size_t n = size * count;
    if (self->head_seen || !is_end_of_head(data, n)) return n;
    long code = 0;
    curl_easy_getinfo(self->curl, CURLINFO_RESPONSE_CODE, &code);
    if (code >= 100 && code < 200) return n;  // an interim head: the real one follows
    return self->accept_head(code) ? n : 0;
  }

  static std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
    auto* self = static_cast<State*>(user);
    const std::size_t n = size * count;
    if (!self->head_seen) {
      long code = 0;
      curl_easy_getinfo(self->curl, CURLINFO_RESPONSE_CODE, &code);
      if (!self->accept_head(code)) return 0;
    }
    // libcurl reports an empty body as one call with no bytes; that is no chunk.
    if (n == 0) return 0;
    if (!self->gather(data, n)) {
      self->stopped = true;
      return 0;  // anything but n makes libcurl end the transfer
    }
    return n;
  }

  // Called often while bytes arrive and about once a second while none do, so
  // that bytes gathered before a stall still reach the receiver.
  static int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto* self = static_cast<State*>(user);
    if (self->receiver == nullptr || self->gathered == 0 || !self->interval_passed()) return 0;
    if (!self->hand_over()) {
      self->stopped = true;
      return 1;  // non-zero makes libcurl end the transfer
    }
    return 0;
  }

  bool interval_passed() const { return Clock::now() - last_handover >= kHttpChunkInterval; }

  // Takes one of libcurl's writes into the chunk, handing the chunk over as
  // the rules say. False when the receiver refused a chunk.
  bool gather(const char* data, std::size_t n) {
    if (gathered + n > receiver->room()) {
      return hand_over() && deliver(std::string_view(data, n));
    }
    while (n > 0) {
      const std::size_t take = std::min(n, kHttpChunkBytes - gathered);
      std::memcpy(chunk.get() + gathered, data, take);
      gathered += take;
      data += take;
      n -= take;
      if (gathered == kHttpChunkBytes && !hand_over()) return false;
    }
    if (gathered > 0 && interval_passed()) return hand_over();
    return true;
  }

  // Hands over what was gathered, if anything.
  bool hand_over() {
    if (gathered == 0) return true;
    const std::size_t size = std::exchange(gathered, 0);
    return deliver(std::string_view(chunk.get(), size));
  }

  bool deliver(std::string_view bytes) {
    last_handover = Clock::now();
    return receiver->on_chunk(bytes);
  }

  bool accept_head(long code) {
    head_seen = true;
    status = code;
    if (!receiver->on_status(code)) {
      stopped = true;
      return false;
    }
    return true;
  }
};

HttpStream::HttpStream(std::unique_ptr<State> state) : state_(std::move(state)) {}
HttpStream::HttpStream(HttpStream&&) noexcept = default;
HttpStream& HttpStream::operator=(HttpStream&&) noexcept = default;
HttpStream::~HttpStream() = default;

Result<HttpStream> HttpStream::open(const HttpStreamSettings& settings) {
  init_curl_once();
  auto state = std::make_unique<State>();
  state->curl = curl_easy_init();
  if (!state->curl) return fail(curl_easy_strerror(CURLE_FAILED_INIT));
  CURL* curl = state->curl;

  CURLcode rc = CURLE_OK;
  auto set = [&rc](CURLcode result) {
    if (rc == CURLE_OK) rc = result;
  };
  set(curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, state->error_buffer));
  // Worker threads: no SIGALRM-based resolver time-outs.
  set(curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L));
  // A 3xx answer is a status like any other; its target is never requested.
  set(curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L));
  set(curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS,
                       static_cast<long>(settings.total_timeout.count())));
  // A proxy's CONNECT answer is not the server's head.
  set(curl_easy_setopt(curl, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L));
  if (!settings.ca_file.empty()) {
    set(curl_easy_setopt(curl, CURLOPT_CAINFO, settings.ca_file.c_str()));
  }
  set(curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &State::on_header));
  set(curl_easy_setopt(curl, CURLOPT_HEADERDATA, state.get()));
  set(curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &State::on_body));
  set(curl_easy_setopt(curl, CURLOPT_WRITEDATA, state.get()));
  set(curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &State::on_progress));
  set(curl_easy_setopt(curl, CURLOPT_XFERINFODATA, state.get()));
  set(curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L));
  if (rc != CURLE_OK) return fail(curl_easy_strerror(rc));
  return HttpStream(std::move(state));
}

HttpStreamOutcome HttpStream::get(const std::string& url, HttpStreamReceiver& receiver) {
  State& s = *state_;
  s.receiver = &receiver;
  s.head_seen = false;
  s.stopped = false;
  s.status = 0;
  s.gathered = 0;
  s.last_handover = State::Clock::now();
  s.error_buffer[0] = '\0';

  HttpStreamOutcome outcome;
  CURLcode rc = curl_easy_setopt(s.curl, CURLOPT_URL, url.c_str());
  if (rc == CURLE_OK) rc = curl_easy_perform(s.curl);
  // The last chunk of the body, also when the body broke off: those bytes
  // arrived before the failure and are counted as they would have been.
  if (!s.stopped && !s.hand_over()) s.stopped = true;
  s.receiver = nullptr;

  outcome.status = s.status;
  if (s.stopped) {
    outcome.end = HttpStreamEnd::stopped;
  } else if (rc == CURLE_OK) {
    outcome.end = HttpStreamEnd::completed;
  } else {
    outcome.end = s.head_seen ? HttpStreamEnd::body_failed : HttpStreamEnd::not_answered;
    outcome.error = s.error_buffer[0] != '\0' ? s.error_buffer : curl_easy_strerror(rc);
  }
  return outcome;
}

}  // namespace velmora
