#include "platform/http_client.hpp"

#include <gtest/gtest.h>

#include <chrono>

#include "release_service_fixture.hpp"

namespace velmora {
namespace {

using namespace std::chrono_literals;

class HttpClient : public testing::ReleaseServiceSuite {
 protected:
  HttpGetResult get(const std::string& path, HttpGetSettings settings = {}) {
    settings.ca_file = service->ca_file().string();
    return http_get(service->base_url() + path, settings);
  }
};

TEST_F(HttpClient, ReturnsStatusContentTypeAndBody) {
  service->serve_manifest("{\"x\":1}");
  service->set_behaviour(R"({"*":{"content_type":"application/json; charset=utf-8"}})");
  HttpGetResult result = get("/manifest.json?t=5");
  EXPECT_EQ(result.end, HttpGetEnd::completed) << result.error;
  EXPECT_EQ(result.status, 200);
  EXPECT_EQ(result.content_type, "application/json; charset=utf-8");
  EXPECT_EQ(result.body, "{\"x\":1}");
}

TEST_F(HttpClient, RedirectIsNotFollowed) {
  service->set_behaviour(R"({"*":{"status":302,"headers":{"Location":"/elsewhere"}}})");
  HttpGetResult result = get("/manifest.json");
  EXPECT_EQ(result.end, HttpGetEnd::completed);
  EXPECT_EQ(result.status, 302);
  EXPECT_TRUE(result.body.empty());
  for (const auto& line : service->requests())
    EXPECT_EQ(line.find("/elsewhere"), std::string::npos);
}

TEST_F(HttpClient, FailureStatusBodyIsNotAwaited) {
  // A 500 whose body stalls: the answer comes at once, not after the time-out.
  service->set_behaviour(R"({"*":{"status":500,"body":"oops","stall_after_head":30}})");
  auto start = std::chrono::steady_clock::now();
  HttpGetResult result = get("/manifest.json");
  EXPECT_EQ(result.end, HttpGetEnd::completed);
  EXPECT_EQ(result.status, 500);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 15s);
}

TEST_F(HttpClient, StallAfterTheHeadIsABodyFailure) {
  service->set_behaviour(R"({"*":{"body":"late","stall_after_head":30}})");
  HttpGetSettings settings;
  settings.total_timeout = 1500ms;
  HttpGetResult result = get("/manifest.json", settings);
  EXPECT_EQ(result.end, HttpGetEnd::body_failed);
  EXPECT_EQ(result.status, 200);
  EXPECT_FALSE(result.error.empty());
}

TEST_F(HttpClient, BodyCutShortIsABodyFailure) {
  service->set_behaviour(R"({"*":{"body":"0123456789","cut_after":4}})");
  HttpGetResult result = get("/manifest.json");
  EXPECT_EQ(result.end, HttpGetEnd::body_failed);
  EXPECT_EQ(result.status, 200);
}

TEST_F(HttpClient, OversizedBodyStops) {
  service->set_behaviour(R"({"*":{"body":"0123456789"}})");
  HttpGetSettings settings;
  settings.max_body_bytes = 9;
  EXPECT_EQ(get("/manifest.json", settings).end, HttpGetEnd::body_too_large);
  settings.max_body_bytes = 10;
  EXPECT_EQ(get("/manifest.json", settings).end, HttpGetEnd::completed);
}

TEST_F(HttpClient, UntrustedCertificateIsNotAnswered) {
  HttpGetResult result = http_get(service->base_url() + "/manifest.json", HttpGetSettings{});
  EXPECT_EQ(result.end, HttpGetEnd::not_answered);
  EXPECT_EQ(result.status, 0);
  EXPECT_FALSE(result.error.empty());
}

TEST_F(HttpClient, ClosedPortIsNotAnswered) {
  std::string url;
  {
    testing::ReleaseService gone;
    url = gone.base_url() + "/manifest.json";
  }
  HttpGetResult result = http_get(url, HttpGetSettings{});
  EXPECT_EQ(result.end, HttpGetEnd::not_answered);
}

TEST_F(HttpClient, SendsNoHeadersOfItsOwn) {
  // The service records only request lines; an echo of the head proves what was sent.
  service->set_behaviour(R"({"*":{"echo_headers":true}})");
  HttpGetResult result = get("/manifest.json");
  ASSERT_EQ(result.end, HttpGetEnd::completed) << result.error;
  EXPECT_EQ(result.body.find("User-Agent"), std::string::npos) << result.body;
  EXPECT_EQ(result.body.find("Accept-Encoding"), std::string::npos) << result.body;
  EXPECT_NE(result.body.find("Host: 127.0.0.1"), std::string::npos) << result.body;
}

}  // namespace
}  // namespace velmora
