/*
 * Fetches one URL into memory with a blocking libcurl transfer. http_get sets up a handle and a
 * Transfer on its own stack, and libcurl passes that Transfer to on_header and on_body while
 * curl_easy_perform runs. Either callback can end the transfer early and leaves a flag telling
 * why, since libcurl's own code then says only that a write failed. Afterwards http_get turns the
 * flags and that code into one HttpGetEnd.
 */
#include "platform/http_client.hpp"

#include <curl/curl.h>

#include <memory>
#include <mutex>

namespace velmora {

namespace {

struct Transfer {
  CURL* handle = nullptr;
  const HttpGetSettings* settings = nullptr;
  HttpGetResult* result = nullptr;
  bool head_done = false;
  bool stopped_for_status = false;
  bool stopped_for_size = false;
};

bool is_success(long status) {
  return status >= 200 && status <= 299;
}

long status_of(CURL* handle) {
  long status = 0;
  curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
  return status;
}

std::size_t on_body(char* data, std::size_t, std::size_t length, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  // The check comes before the append, so the body never grows past the limit: with a limit of 10
  // and 8 bytes held, a piece of 2 is kept, while a piece of 3 is dropped whole and ends the
  // transfer.
  if (transfer.result->body.size() + length > transfer.settings->max_body_bytes) {
    transfer.stopped_for_size = true;
    return CURL_WRITEFUNC_ERROR;
  }
  transfer.result->body.append(data, length);
  return length;
}

// The blank line that ends a final (non-1xx) head marks that a response arrived.
std::size_t on_header(char* data, std::size_t, std::size_t length, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  if ((length == 2 && data[0] == '\r' && data[1] == '\n') || (length == 1 && data[0] == '\n')) {
    long status = status_of(transfer.handle);
    if (status < 200) return length;  // an interim head; the final one follows
    transfer.head_done = true;
    // The body of a failure answer is of no use: stop rather than wait for it.
    if (!is_success(status)) {
      transfer.stopped_for_status = true;
      // A count other than length makes libcurl abort; stopped_for_status lets http_get still
      // report this GET as completed.
      return 0;
    }
  }
  return length;
}

struct EasyCleanup {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};

}  // namespace

HttpGetResult http_get(const std::string& url, const HttpGetSettings& settings) {
  static std::once_flag global_setup;
  std::call_once(global_setup, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });

  HttpGetResult result;
  std::unique_ptr<CURL, EasyCleanup> handle(curl_easy_init());
  if (!handle) {
    result.end = HttpGetEnd::setup_failed;
    result.error = curl_easy_strerror(CURLE_FAILED_INIT);
    return result;
  }
  Transfer transfer{handle.get(), &settings, &result};
  char error_text[CURL_ERROR_SIZE] = {};

  CURL* curl = handle.get();
  CURLcode setup = CURLE_OK;
  // Keeps the first failure and skips the options after it, so the one check below covers them
  // all.
  auto set = [&](CURLoption option, auto value) {
    if (setup == CURLE_OK) setup = curl_easy_setopt(curl, option, value);
  };
  set(CURLOPT_URL, url.c_str());
  set(CURLOPT_HTTPGET, 1L);
  set(CURLOPT_FOLLOWLOCATION, 0L);
  set(CURLOPT_NOSIGNAL, 1L);  // no SIGALRM for the name lookup time-out in threads
  set(CURLOPT_TIMEOUT_MS, static_cast<long>(settings.total_timeout.count()));
  set(CURLOPT_ERRORBUFFER, error_text);
  set(CURLOPT_WRITEFUNCTION, on_body);
  set(CURLOPT_WRITEDATA, &transfer);
  set(CURLOPT_HEADERFUNCTION, on_header);
  set(CURLOPT_HEADERDATA, &transfer);
  if (!settings.ca_file.empty()) set(CURLOPT_CAINFO, settings.ca_file.c_str());
  if (setup != CURLE_OK) {
    result.end = HttpGetEnd::setup_failed;
    result.error = curl_easy_strerror(setup);
    return result;
  }

  CURLcode outcome = curl_easy_perform(curl);
  result.status = status_of(curl);
  // The string belongs to the handle, so it is copied before the handle is cleaned up on return.
  const char* content_type = nullptr;
  if (curl_easy_getinfo(curl, CURLINFO_CONTENT_TYPE, &content_type) == CURLE_OK && content_type) {
    result.content_type = content_type;
  }
  if (outcome == CURLE_OK || transfer.stopped_for_status) {
    result.end = HttpGetEnd::completed;
    return result;
  }
  result.error = error_text[0] != '\0' ? error_text : curl_easy_strerror(outcome);
  // Tested before head_done, because a transfer stopped for size has its head too and would
  // otherwise count as body_failed.
  if (transfer.stopped_for_size) {
    result.end = HttpGetEnd::body_too_large;
  } else if (!transfer.head_done) {
    result.end = HttpGetEnd::not_answered;
  } else {
    result.end = is_success(result.status) ? HttpGetEnd::body_failed : HttpGetEnd::completed;
  }
  return result;
}

}  // namespace velmora
