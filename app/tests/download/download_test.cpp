// The download half of a package install against a real HTTPS server on
// 127.0.0.1: the descriptor checks, every failure with its own text, the
// download file afterwards, the progress events and the connection reuse.

#include <curl/curl.h>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "main/events.hpp"
#include "part_server.hpp"
#include "platform/http_stream.hpp"
#include "platform/os_error.hpp"
#include "platform/sha256.hpp"
#include "releases/package_download.hpp"
#include "support/recording_sink.hpp"

// libcurl builds its handle without fail on any machine a test runs on, so
// this program puts its own curl_easy_init() before libcurl's: while the flag
// is set it gives no handle, as libcurl does when it cannot make one.
namespace {
std::atomic<bool> fail_http_client{false};
}  // namespace

extern "C" CURL* curl_easy_init(void) {
  using InitFunction = CURL* (*)();
  static const auto real = reinterpret_cast<InitFunction>(::dlsym(RTLD_NEXT, "curl_easy_init"));
  return fail_http_client ? nullptr : real();
}

namespace velmora {
namespace {

using testing::PartServer;
namespace fs = std::filesystem;

constexpr char kInvalid[] = "Pacote inválido.";
constexpr char kUnavailable[] = "Download indisponível. Tente novamente.";
constexpr char kTooLarge[] = "Tamanho do download inválido.";
constexpr char kBrokenOff[] = "Erro ao baixar pacote. Tente novamente.";
constexpr char kDamaged[] = "Download danificado. Tente novamente.";
constexpr char kMismatch[] = "Integridade do pacote inválida.";

std::string random_bytes(std::size_t n, unsigned seed) {
  std::mt19937 generator(seed);
  std::string bytes(n, '\0');
  for (char& c : bytes) c = static_cast<char>(generator() & 0xff);
  return bytes;
}

std::string read_file_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

using testing::RecordingSink;
using Event = testing::SentEvent;
using Clock = std::chrono::steady_clock;

// Keeps every report with the moment it came, for the rules of when a chunk
// is handed over.
class TimedProgress final : public InstallProgressSink {
 public:
  struct Report {
    std::uint64_t received;
    Clock::time_point at;
  };
  void report(const InstallProgress& progress) override {
    reports.push_back({progress.received, Clock::now()});
  }
  std::vector<Report> reports;
};

// One piece of content the server holds, and how a part asks for it.
struct Served {
  std::string route;  // "/f/", "/cut/100/", ...
  std::string name;
  std::string bytes;
};

PackagePart part_for(const Served& served) {
  return PackagePart{served.route + served.name, served.bytes.size(),
                     sha256_hex(served.bytes).value()};
}

class DownloadTest : public ::testing::Test {
 public:
  void SetUp() override {
    char name[] = "/tmp/velmora-download-test-XXXXXX";
    ASSERT_NE(::mkdtemp(name), nullptr);
    folder_ = name;
    data_dir_ = folder_ / "data";
    config_ = server().config();
    requests_at_start_ = server().requests().size();
  }

  void TearDown() override {
    // The download leaves nothing beside the data folder.
    for (const fs::directory_entry& entry : fs::directory_iterator(folder_)) {
      EXPECT_EQ(entry.path().filename(), "data") << entry.path();
    }
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }

  static PartServer& server() { return PartServer::get(); }

  // A unique name per test, so that the tests share the server safely.
  std::string unique(const std::string& base) {
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "." + info->name() + "." + base;
    for (char& c : name) {
      if (c == '/') c = '_';
    }
    return name;
  }

  Served serve(const std::string& route, const std::string& base, std::string bytes) {
    Served served{route, unique(base), std::move(bytes)};
    server().put_file(served.name, served.bytes);
    return served;
  }

  // A descriptor whose parts are `served` in order and whose size and hash
  // are those of their concatenation.
  static PackageDescriptor descriptor_for(const std::vector<Served>& served) {
    PackageDescriptor descriptor;
    descriptor.version = "1.4.0";
    std::string whole;
    for (const Served& s : served) {
      descriptor.parts.push_back(part_for(s));
      whole += s.bytes;
    }
    descriptor.size = whole.size();
    descriptor.sha256 = sha256_hex(whole).value();
    return descriptor;
  }

  static std::string whole_of(const std::vector<Served>& served) {
    std::string whole;
    for (const Served& s : served) whole += s.bytes;
    return whole;
  }

  Result<fs::path> download(const PackageDescriptor& descriptor, const std::string& id = "zerlin",
                            std::chrono::milliseconds timeout = kPartTimeout) {
    return download_package(progress_, config_, data_dir_, id, descriptor, timeout);
  }

  fs::path download_file(const PackageDescriptor& descriptor,
                         const std::string& id = "zerlin") const {
    return data_dir_ / "downloads" / (id + "-" + descriptor.sha256 + ".zip");
  }

  std::vector<nlohmann::json> progress() const {
    std::vector<nlohmann::json> payloads;
    for (const Event& event : sink_->events()) {
      EXPECT_EQ(event.name, "download-progress");
      payloads.push_back(nlohmann::json::parse(event.payload));
    }
    return payloads;
  }

  // Requests for `path` since this test began (the server outlives a test).
  std::size_t requests_to(const std::string& path) const {
    std::vector<testing::ServedRequest> requests = server().requests();
    std::size_t count = 0;
    for (std::size_t i = requests_at_start_; i < requests.size(); ++i) {
      if (requests[i].path == path) ++count;
    }
    return count;
  }

  fs::path folder_;
  fs::path data_dir_;
  std::shared_ptr<RecordingSink> sink_ = std::make_shared<RecordingSink>();
  // The page's road: every report becomes the event the page is sent.
  DownloadProgressEvents progress_{sink_};
  ReleaseConfig config_;
  std::size_t requests_at_start_ = 0;
};

TEST(DownloadPercent, RoundsHalvesAwayFromZero) {
  struct Case {
    std::uint64_t received, size, percent;
  };
  const Case cases[] = {
      {1, 200, 1},
      {199, 200, 100},
      {25, 1000, 3},
      {1, 3, 33},
      {2, 3, 67},
      {0, 5, 0},
      {5, 5, 100},
      {299'999'999, 300'000'000, 100},
      {1, 300'000'000, 0},
      {1'500'000, 300'000'000, 1},
      {1'499'999, 300'000'000, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(download_percent(c.received, c.size), c.percent) << c.received << "/" << c.size;
  }
}

TEST_F(DownloadTest, FetchesEveryPartIntoOneVerifiedFile) {
  std::vector<Served> served = {
      serve("/f/", "a", random_bytes(200'000, 1)),
      serve("/chunked/", "b", random_bytes(70'001, 2)),
      serve("/early/", "c", random_bytes(1, 3)),
  };
  PackageDescriptor descriptor = descriptor_for(served);

  Result<fs::path> result = download(descriptor);
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(*result, download_file(descriptor));
  EXPECT_EQ(read_file_bytes(*result), whole_of(served));
  EXPECT_EQ(fs::directory_iterator(data_dir_ / "downloads")->path(), *result);

  // One event per chunk, counting up to the whole size.
  std::vector<nlohmann::json> events = progress();
  ASSERT_GE(events.size(), 3u);
  std::uint64_t previous = 0;
  for (const nlohmann::json& event : events) {
    EXPECT_EQ(event["id"], "zerlin");
    EXPECT_EQ(event["phase"], "download");
    EXPECT_EQ(event["total"], descriptor.size);
    std::uint64_t received = event["received"];
    EXPECT_GT(received, previous);
    EXPECT_EQ(event["percent"], download_percent(received, descriptor.size));
    previous = received;
  }
  EXPECT_EQ(previous, descriptor.size);
  EXPECT_EQ(sink_->events().back().payload,
            R"({"id":"zerlin","percent":100,"phase":"download","received":270002,"total":270002})");

  // One connection carried every part, each asked for once, in catalog order.
  std::vector<testing::ServedRequest> requests = server().requests();
  ASSERT_GE(requests.size(), 3u);
  std::vector<testing::ServedRequest> mine(requests.end() - 3, requests.end());
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(mine[i].path, descriptor.parts[i].path);
  EXPECT_EQ(mine[0].connection, mine[1].connection);
  EXPECT_EQ(mine[1].connection, mine[2].connection);
  // No header of the launcher's own: only what libcurl always sends.
  for (const testing::ServedRequest& request : mine) EXPECT_EQ(request.header_names, "Host,Accept");
}

TEST_F(DownloadTest, TwoPackagesDownloadAtOnce) {
  std::vector<Served> game = {serve("/f/", "g1", random_bytes(400'000, 20)),
                              serve("/f/", "g2", random_bytes(300'000, 21))};
  std::vector<Served> runner = {serve("/chunked/", "r1", random_bytes(350'000, 22))};
  PackageDescriptor game_descriptor = descriptor_for(game);
  PackageDescriptor runner_descriptor = descriptor_for(runner);
  std::optional<Result<fs::path>> game_result, runner_result;
  std::thread other([&] { runner_result.emplace(download(runner_descriptor, "launcher")); });
  game_result.emplace(download(game_descriptor, "movask"));
  other.join();
  ASSERT_TRUE(*game_result) << game_result->error();
  ASSERT_TRUE(*runner_result) << runner_result->error();
  EXPECT_EQ(read_file_bytes(**game_result), whole_of(game));
  EXPECT_EQ(read_file_bytes(**runner_result), whole_of(runner));
  std::uint64_t game_last = 0, runner_last = 0;
  for (const nlohmann::json& event : progress()) {
    std::uint64_t& last = event["id"] == "movask" ? game_last : runner_last;
    EXPECT_GT(event["received"], last);
    last = event["received"];
  }
  EXPECT_EQ(game_last, game_descriptor.size);
  EXPECT_EQ(runner_last, runner_descriptor.size);
}

TEST_F(DownloadTest, TheRunnerPackageUsesItsOwnId) {
  std::vector<Served> served = {serve("/f/", "runner", random_bytes(5000, 4))};
  PackageDescriptor descriptor = descriptor_for(served);
  Result<fs::path> result = download(descriptor, "launcher");
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(result->filename(), "launcher-" + descriptor.sha256 + ".zip");
  for (const nlohmann::json& event : progress()) EXPECT_EQ(event["id"], "launcher");
}

TEST_F(DownloadTest, AnEmptyPartIsAcceptedAndAddsNothing) {
  std::vector<Served> served = {
      serve("/f/", "empty", ""),
      serve("/f/", "one", random_bytes(3000, 5)),
      serve("/f/", "empty2", ""),
  };
  PackageDescriptor descriptor = descriptor_for(served);
  ASSERT_EQ(descriptor.parts[0].sha256,
            "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  Result<fs::path> result = download(descriptor);
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(read_file_bytes(*result), served[1].bytes);
  for (const nlohmann::json& event : progress()) EXPECT_GT(event["received"], 0u);
}

TEST_F(DownloadTest, SixtyPartsAreAccepted) {
  std::vector<Served> served;
  for (int i = 0; i < 60; ++i) {
    served.push_back(serve("/f/", "p" + std::to_string(i), random_bytes(100 + i, 10 + i)));
  }
  PackageDescriptor descriptor = descriptor_for(served);
  Result<fs::path> result = download(descriptor);
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(read_file_bytes(*result), whole_of(served));
}

TEST_F(DownloadTest, TheLargestSizeIsAccepted) {
  // The limit check lets 300,000,000 through; the one short part then makes
  // the total differ, which is the first check that reads the size again.
  std::vector<Served> served = {serve("/f/", "small", random_bytes(1000, 6))};
  PackageDescriptor descriptor = descriptor_for(served);
  descriptor.size = 300'000'000;
  Result<fs::path> result = download(descriptor);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), kMismatch);
  EXPECT_EQ(requests_to(descriptor.parts[0].path), 1u);
  EXPECT_EQ(progress().back()["percent"], 0u);
}

// Descriptors refused before anything is touched: no folder, no request.
TEST_F(DownloadTest, RefusesDescriptorsOutsideTheLimitsAndRules) {
  Served served = serve("/f/", "valid", random_bytes(100, 7));
  const PackageDescriptor valid = descriptor_for({served});
  PackagePart part = valid.parts[0];

  struct Case {
    const char* what;
    std::function<void(PackageDescriptor&, std::string&)> change;
  };
  const Case cases[] = {
      {"size 0", [](PackageDescriptor& d, std::string&) { d.size = 0; }},
      {"size 300000001", [](PackageDescriptor& d, std::string&) { d.size = 300'000'001; }},
      {"size of 2^64-1", [](PackageDescriptor& d, std::string&) { d.size = UINT64_MAX; }},
      {"no parts", [](PackageDescriptor& d, std::string&) { d.parts.clear(); }},
      {"61 parts", [&](PackageDescriptor& d, std::string&) { d.parts.assign(61, part); }},
      {"size 0 before 61 parts",
       [&](PackageDescriptor& d, std::string&) {
         d.size = 0;
         d.parts.assign(61, part);
       }},
      {"unknown id", [](PackageDescriptor&, std::string& id) { id = "yaskel"; }},
      {"id with a slash", [](PackageDescriptor&, std::string& id) { id = "../zerlin"; }},
      {"empty id", [](PackageDescriptor&, std::string& id) { id.clear(); }},
      {"upper-case sha256", [](PackageDescriptor& d, std::string&) { d.sha256 = upper(d.sha256); }},
      {"63-character sha256", [](PackageDescriptor& d, std::string&) { d.sha256.pop_back(); }},
      {"65-character sha256", [](PackageDescriptor& d, std::string&) { d.sha256 += "a"; }},
      {"sha256 with a g", [](PackageDescriptor& d, std::string&) { d.sha256[10] = 'g'; }},
      {"empty version", [](PackageDescriptor& d, std::string&) { d.version.clear(); }},
      {"version ..", [](PackageDescriptor& d, std::string&) { d.version = ".."; }},
      {"version with /", [](PackageDescriptor& d, std::string&) { d.version = "1/2"; }},
      {"version with \\", [](PackageDescriptor& d, std::string&) { d.version = "1\\2"; }},
      {"version with :", [](PackageDescriptor& d, std::string&) { d.version = "C:1"; }},
      {"path without /", [](PackageDescriptor& d, std::string&) { d.parts[0].path.erase(0, 1); }},
      {"empty path", [](PackageDescriptor& d, std::string&) { d.parts[0].path.clear(); }},
      {"later path without /",
       [&](PackageDescriptor& d, std::string&) {
         d.parts.push_back(part);
         d.parts.back().path = "f/" + served.name;
       }},
  };
  const std::size_t requests_before = server().requests().size();
  for (const Case& c : cases) {
    PackageDescriptor descriptor = valid;
    std::string id = "zerlin";
    c.change(descriptor, id);
    Result<fs::path> result = download(descriptor, id);
    ASSERT_FALSE(result) << c.what;
    EXPECT_EQ(result.error(), kInvalid) << c.what;
    EXPECT_FALSE(fs::exists(data_dir_)) << c.what;
  }
  EXPECT_EQ(server().requests().size(), requests_before);
  EXPECT_TRUE(sink_->events().empty());
}

// Every failure from the first request on: its own text, no download file
// left, the "downloads" folder kept.
TEST_F(DownloadTest, EachFailureHasItsTextAndDeletesTheFile) {
  // Each case serves its parts from `routes` (the first holds `content`, a
  // second one `second`), then makes the catalog's descriptor of them wrong
  // in the way `change` says.
  struct Case {
    const char* what;
    std::vector<const char*> routes;
    std::function<void(PackageDescriptor&)> change;
    const char* message;
  };
  const std::string content = random_bytes(100'000, 8);
  const std::string second = random_bytes(50'000, 9);
  const auto as_served = [](PackageDescriptor&) {};
  const Case cases[] = {
      {"404", {"/status/404/"}, as_served, kUnavailable},
      {"500 on the second part", {"/f/", "/status/500/"}, as_served, kUnavailable},
      {"204 is a success, but empty", {"/status/204/"}, as_served, kDamaged},
      {"no such route",
       {"/f/"},
       [](PackageDescriptor& d) { d.parts[0].path = "/nothing-here"; },
       kUnavailable},
      {"body cut off", {"/cut/40000/"}, as_served, kBrokenOff},
      {"second part cut off at once", {"/f/", "/cut/0/"}, as_served, kBrokenOff},
      {"part larger than declared",
       {"/f/"},
       [](PackageDescriptor& d) { d.parts[0].size -= 1; },
       kTooLarge},
      {"parts add up to more than size",
       {"/f/", "/f/"},
       [&](PackageDescriptor& d) { d.size = content.size() + second.size() / 2; },
       kTooLarge},
      {"part shorter than declared",
       {"/f/"},
       [](PackageDescriptor& d) {
         d.parts[0].size += 1;
         d.size += 1;
       },
       kDamaged},
      {"part hash differs",
       {"/f/"},
       [](PackageDescriptor& d) { d.parts[0].sha256 = sha256_hex("other").value(); },
       kDamaged},
      {"part hash in upper case",
       {"/f/"},
       [](PackageDescriptor& d) { d.parts[0].sha256 = upper(d.parts[0].sha256); },
       kDamaged},
      {"parts add up to less than size",
       {"/f/"},
       [](PackageDescriptor& d) { d.size += 10; },
       kMismatch},
      {"whole hash differs",
       {"/f/", "/f/"},
       [](PackageDescriptor& d) { d.sha256 = sha256_hex("something else").value(); },
       kMismatch},
      {"parts in the wrong order",
       {"/f/", "/f/"},
       [](PackageDescriptor& d) { std::swap(d.parts[0], d.parts[1]); },
       kMismatch},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    std::vector<Served> served;
    for (std::size_t part = 0; part < c.routes.size(); ++part) {
      served.push_back(serve(c.routes[part],
                             "case" + std::to_string(i) + "-" + std::to_string(part),
                             part == 0 ? content : second));
    }
    PackageDescriptor descriptor = descriptor_for(served);
    c.change(descriptor);
    const std::size_t events_before = sink_->events().size();
    Result<fs::path> result = download(descriptor);
    ASSERT_FALSE(result) << c.what;
    EXPECT_EQ(result.error(), c.message) << c.what;
    EXPECT_FALSE(fs::exists(download_file(descriptor))) << c.what;
    EXPECT_TRUE(fs::is_directory(data_dir_ / "downloads")) << c.what;
    EXPECT_TRUE(fs::is_empty(data_dir_ / "downloads")) << c.what;
    // No event ever reports more than the package holds.
    std::vector<Event> events = sink_->events();
    for (std::size_t e = events_before; e < events.size(); ++e) {
      nlohmann::json payload = nlohmann::json::parse(events[e].payload);
      EXPECT_LE(payload["received"], payload["total"]) << c.what;
      EXPECT_LE(payload["percent"], 100u) << c.what;
    }
  }
}

TEST_F(DownloadTest, TheChunkThatPassesTheSizeIsNeitherWrittenNorReported) {
  const std::string content = random_bytes(300'000, 11);
  PackageDescriptor descriptor = descriptor_for({serve("/f/", "over", content)});
  descriptor.parts[0].size = 1;
  Result<fs::path> result = download(descriptor);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), kTooLarge);
  EXPECT_TRUE(progress().empty());
}

// The chunks that the progress reports: gathered up to 256 KiB from the
// transport's writes, never across two parts, the last of a part at its end.
TEST_F(DownloadTest, ChunksGatherUpTo256KiBAndNeverSpanTwoParts) {
  std::vector<Served> served = {
      serve("/f/", "large", random_bytes(700'000, 32)),
      // 71 pieces of chunked encoding: 71 writes of libcurl's own.
      serve("/chunked/", "pieces", random_bytes(70'001, 33)),
      serve("/f/", "small", random_bytes(3000, 34)),
  };
  PackageDescriptor descriptor = descriptor_for(served);
  TimedProgress timed;
  Result<fs::path> result = download_package(timed, config_, data_dir_, "zerlin", descriptor);
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(read_file_bytes(*result), whole_of(served));

  const std::uint64_t ends[] = {700'000, 770'001, 773'001};
  std::uint64_t previous = 0;
  std::size_t full_chunks = 0;
  std::size_t in_part[3] = {};
  for (const TimedProgress::Report& report : timed.reports) {
    ASSERT_GT(report.received, previous);
    EXPECT_LE(report.received - previous, kHttpChunkBytes);
    if (report.received - previous == kHttpChunkBytes) ++full_chunks;
    const std::size_t part = report.received <= ends[0] ? 0 : report.received <= ends[1] ? 1 : 2;
    // No chunk holds bytes of two parts.
    EXPECT_GE(previous, part == 0 ? 0 : ends[part - 1]) << report.received;
    ++in_part[part];
    previous = report.received;
  }
  for (std::uint64_t end : ends) {
    EXPECT_TRUE(std::any_of(timed.reports.begin(), timed.reports.end(), [end](const auto& report) {
      return report.received == end;
    })) << end;
  }
  EXPECT_GE(full_chunks, 1u);
  EXPECT_GE(in_part[0], 3u);
  EXPECT_LT(in_part[1], 10u);  // far fewer than its 71 writes
  EXPECT_EQ(in_part[2], 1u);
}

// A slow line still moves: with bytes dripping in far below a chunk's size,
// what arrived is handed over once 100 ms have passed since the previous
// chunk, and each part's last bytes at its end.
TEST_F(DownloadTest, ASlowLineReportsEvery100MsAndAtEachPartsEnd) {
  std::vector<Served> served = {serve("/drip/400/25/", "a", random_bytes(8000, 30)),
                                serve("/drip/400/25/", "b", random_bytes(6000, 31))};
  PackageDescriptor descriptor = descriptor_for(served);
  TimedProgress timed;
  const Clock::time_point start = Clock::now();
  Result<fs::path> result = download_package(timed, config_, data_dir_, "zerlin", descriptor);
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(read_file_bytes(*result), whole_of(served));

  const std::uint64_t first_end = served[0].bytes.size();
  const std::uint64_t total = descriptor.size;
  const std::vector<TimedProgress::Report>& reports = timed.reports;
  ASSERT_FALSE(reports.empty());
  EXPECT_EQ(reports.back().received, total);
  std::size_t before_first_end = 0, before_total = 0;
  bool first_end_reported = false;
  Clock::time_point previous_at = start;
  std::uint64_t previous = 0;
  for (const TimedProgress::Report& report : reports) {
    ASSERT_GT(report.received, previous);
    const bool ends_a_part = report.received == first_end || report.received == total;
    if (report.received < first_end) ++before_first_end;
    if (report.received > first_end && report.received < total) ++before_total;
    if (report.received == first_end) first_end_reported = true;
    // Only a part's end hands a chunk over sooner than 100 ms after the one
    // before (the margin is for the moment between a handover and its report).
    if (!ends_a_part) {
      EXPECT_GE(report.at - previous_at, std::chrono::milliseconds(75)) << report.received;
    }
    previous_at = report.at;
    previous = report.received;
  }
  EXPECT_TRUE(first_end_reported);
  // Each part took about half a second: the page saw it move before it ended.
  EXPECT_GE(before_first_end, 2u);
  EXPECT_GE(before_total, 1u);
}

// Bytes that came before the line stalls reach the page while it stalls, not
// only when the transfer ends.
TEST_F(DownloadTest, BytesBeforeAStallAreReportedWhileItLasts) {
  const std::string content = random_bytes(100'000, 36);
  Served stalled = serve("/stall-body/30000/", "stall", content);
  PackageDescriptor descriptor = descriptor_for({stalled});
  TimedProgress timed;
  const Clock::time_point start = Clock::now();
  Result<fs::path> result = download_package(timed, config_, data_dir_, "zerlin", descriptor,
                                             std::chrono::milliseconds(4000));
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), kBrokenOff);
  // The 30,000 bytes come in one or more reports: on a slow machine (a
  // sanitizer build, a loaded one) the TLS records behind them can arrive more
  // than 100 ms apart.
  ASSERT_FALSE(timed.reports.empty());
  EXPECT_EQ(timed.reports.back().received, 30'000u);
  // libcurl looks in about once a second while nothing arrives; the time-out is 4 s.
  EXPECT_LT(timed.reports.back().at - start, std::chrono::milliseconds(2500));
}

// Gathering must not change which bytes are written before a chunk fails the
// size check: every byte before the transport's write that passes the size is
// written first, so a write failure among them still wins, as it did when
// every write was a chunk.
TEST_F(DownloadTest, GatheringLeavesTheSizeCheckOnTheSameBytes) {
  struct Case {
    const char* what;
    std::uint64_t declared;  // the part's size in the catalog; 400,000 bytes come
    std::string message;
  };
  const Case cases[] = {
      // The write fails at 100,000 bytes, before the size is passed at 150,000.
      {"write fails first", 150'000, os_error_text(EFBIG)},
      // The size is passed at 50,000, before the write would fail.
      {"size passed first", 50'000, kTooLarge},
  };
  struct sigaction ignore {
  }, previous{};
  ignore.sa_handler = SIG_IGN;
  ASSERT_EQ(::sigaction(SIGXFSZ, &ignore, &previous), 0);
  struct rlimit old_limit {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old_limit), 0);
  for (const Case& c : cases) {
    std::vector<Served> served = {
        serve("/f/", std::to_string(c.declared), random_bytes(400'000, 35))};
    PackageDescriptor descriptor = descriptor_for(served);
    descriptor.parts[0].size = c.declared;
    struct rlimit small = old_limit;
    small.rlim_cur = 100'000;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    Result<fs::path> result = download(descriptor);
    ::setrlimit(RLIMIT_FSIZE, &old_limit);
    ASSERT_FALSE(result) << c.what;
    EXPECT_EQ(result.error(), c.message) << c.what;
    EXPECT_FALSE(fs::exists(download_file(descriptor))) << c.what;
  }
  ::sigaction(SIGXFSZ, &previous, nullptr);
  for (const nlohmann::json& event : progress()) EXPECT_LE(event["received"], 100'000u);
}

TEST_F(DownloadTest, ARedirectIsNotFollowed) {
  Served target = serve("/f/", "target", random_bytes(1000, 12));
  PackageDescriptor descriptor = descriptor_for({target});
  descriptor.parts[0].path = "/redirect/" + target.name;
  Result<fs::path> result = download(descriptor);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), kUnavailable);
  EXPECT_EQ(requests_to("/redirect/" + target.name), 1u);
  EXPECT_EQ(requests_to("/f/" + target.name), 0u);
  EXPECT_FALSE(fs::exists(download_file(descriptor)));
  EXPECT_TRUE(progress().empty());
}

TEST_F(DownloadTest, NoServerOrAnUntrustedOneIsUnavailable) {
  PackageDescriptor descriptor = descriptor_for({serve("/f/", "x", random_bytes(100, 13))});
  struct Case {
    const char* what;
    std::function<void(ReleaseConfig&)> change;
  };
  const Case cases[] = {
      // The system's CA bundle does not know the test server's certificate.
      {"untrusted", [](ReleaseConfig& c) { c.ca_file.clear(); }},
      // Port 1 on the loopback: nothing listens.
      {"refused", [](ReleaseConfig& c) { c.base_url = "https://127.0.0.1:1"; }},
      {"unusable", [](ReleaseConfig& c) { c.base_url = "no scheme at all"; }},
  };
  for (const Case& c : cases) {
    config_ = server().config();
    c.change(config_);
    Result<fs::path> result = download(descriptor);
    ASSERT_FALSE(result) << c.what;
    EXPECT_EQ(result.error(), kUnavailable) << c.what;
    EXPECT_FALSE(fs::exists(download_file(descriptor))) << c.what;
  }
  EXPECT_TRUE(fs::is_empty(data_dir_ / "downloads"));
}

TEST_F(DownloadTest, TheTimeOutBeforeTheAnswerAndWhileTheBodyArrives) {
  const std::string content = random_bytes(100'000, 14);
  PackageDescriptor before_head = descriptor_for({serve("/stall-head/", "sh", content)});
  auto start = std::chrono::steady_clock::now();
  Result<fs::path> no_answer = download(before_head, "zerlin", std::chrono::milliseconds(2500));
  ASSERT_FALSE(no_answer);
  EXPECT_EQ(no_answer.error(), kUnavailable);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));

  PackageDescriptor in_body = descriptor_for({serve("/stall-body/", "sb", content)});
  in_body.parts[0].path = "/stall-body/30000/" + unique("sb");
  Result<fs::path> broke_off = download(in_body, "zerlin", std::chrono::milliseconds(2500));
  ASSERT_FALSE(broke_off);
  EXPECT_EQ(broke_off.error(), kBrokenOff);
  EXPECT_FALSE(fs::exists(download_file(in_body)));
  // The bytes that came before the time-out were counted and reported.
  ASSERT_FALSE(progress().empty());
  EXPECT_EQ(progress().back()["received"], 30000u);
}

TEST_F(DownloadTest, AWriteFailureGivesTheSystemsText) {
  // A file-size limit makes the write fail part way through.
  std::vector<Served> served = {serve("/f/", "big", random_bytes(400'000, 15))};
  PackageDescriptor descriptor = descriptor_for(served);
  struct sigaction ignore {
  }, previous{};
  ignore.sa_handler = SIG_IGN;
  ASSERT_EQ(::sigaction(SIGXFSZ, &ignore, &previous), 0);
  struct rlimit old_limit {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old_limit), 0);
  struct rlimit small = old_limit;
  small.rlim_cur = 100'000;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  Result<fs::path> result = download(descriptor);
  ::setrlimit(RLIMIT_FSIZE, &old_limit);
  ::sigaction(SIGXFSZ, &previous, nullptr);

  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), os_error_text(EFBIG));
  EXPECT_FALSE(fs::exists(download_file(descriptor)));
  // The chunk that failed to land was not reported.
  for (const nlohmann::json& event : progress()) EXPECT_LE(event["received"], 100'000u);
}

TEST_F(DownloadTest, TheDownloadsFolderCannotBeCreated) {
  // The data folder is a file: nothing can be made inside it.
  std::ofstream(data_dir_) << "not a folder";
  PackageDescriptor descriptor = descriptor_for({serve("/f/", "x", random_bytes(100, 16))});
  const std::size_t requests_before = server().requests().size();
  Result<fs::path> result = download(descriptor);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), os_error_text(ENOTDIR));
  EXPECT_EQ(server().requests().size(), requests_before);
  EXPECT_EQ(read_file_bytes(data_dir_), "not a folder");
}

TEST_F(DownloadTest, TheDownloadFileCannotBeCreated) {
  PackageDescriptor descriptor = descriptor_for({serve("/f/", "x", random_bytes(100, 17))});
  // A folder holds the download file's name.
  fs::create_directories(download_file(descriptor));
  const std::size_t requests_before = server().requests().size();
  Result<fs::path> result = download(descriptor);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), os_error_text(EISDIR));
  EXPECT_EQ(server().requests().size(), requests_before);
  EXPECT_TRUE(fs::is_directory(download_file(descriptor)));
}

TEST_F(DownloadTest, TheHttpClientCannotBeBuilt) {
  PackageDescriptor descriptor = descriptor_for({serve("/f/", "x", random_bytes(100, 23))});
  const std::size_t requests_before = server().requests().size();
  fail_http_client = true;
  Result<fs::path> result = download(descriptor);
  fail_http_client = false;
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), curl_easy_strerror(CURLE_FAILED_INIT));
  EXPECT_TRUE(fs::is_directory(data_dir_ / "downloads"));
  EXPECT_FALSE(fs::exists(download_file(descriptor)));
  EXPECT_EQ(server().requests().size(), requests_before);
  EXPECT_TRUE(progress().empty());
}

TEST_F(DownloadTest, ASecondAttemptStartsFromZero) {
  // Large enough that each attempt reports several chunks.
  const std::string content = random_bytes(2'000'000, 18);
  Served cut = serve("/cut/1000000/", "again", content);
  PackageDescriptor descriptor = descriptor_for({cut});
  Result<fs::path> first = download(descriptor);
  ASSERT_FALSE(first);
  EXPECT_EQ(first.error(), kBrokenOff);
  const std::size_t first_events = sink_->events().size();

  // A leftover file of the same name is truncated, not appended to.
  fs::create_directories(data_dir_ / "downloads");
  std::ofstream(download_file(descriptor)) << random_bytes(5000, 19);
  descriptor.parts[0].path = "/f/" + cut.name;
  Result<fs::path> second = download(descriptor);
  ASSERT_TRUE(second) << second.error();
  EXPECT_EQ(read_file_bytes(*second), content);

  std::vector<nlohmann::json> events = progress();
  ASSERT_GT(events.size(), first_events);
  EXPECT_LT(events[first_events]["received"], events[first_events - 1]["received"]);
  EXPECT_LE(events[first_events]["percent"], 20u);
}

}  // namespace
}  // namespace velmora
