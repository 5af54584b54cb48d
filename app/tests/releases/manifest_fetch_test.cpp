#include "releases/manifest_fetch.hpp"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "release_service_fixture.hpp"
#include "test_signing.hpp"

// Whether the stored copy is flushed before it is moved into place shows only
// after a power loss, so this program puts its own fsync() before the C
// library's: it notes the path of every flush, and fails (EIO) the flush of a
// path that ends with `failing_flush` while that is set.
namespace {
std::mutex flush_mutex;
std::vector<std::string> flushed_paths;
std::string failing_flush;
}  // namespace

extern "C" int fsync(int fd) {
  using FsyncFunction = int (*)(int);
  static const auto real = reinterpret_cast<FsyncFunction>(::dlsym(RTLD_NEXT, "fsync"));
  char path[4096] = {};
  const std::string link = "/proc/self/fd/" + std::to_string(fd);
  const ssize_t length = ::readlink(link.c_str(), path, sizeof path - 1);
  const std::string flushed(path, length > 0 ? static_cast<std::size_t>(length) : 0);
  {
    std::lock_guard<std::mutex> hold(flush_mutex);
    flushed_paths.push_back(flushed);
    if (!failing_flush.empty() && flushed.ends_with(failing_flush)) {
      errno = EIO;
      return -1;
    }
  }
  return real(fd);
}

namespace velmora {
namespace {

using namespace std::chrono_literals;
using testing::catalog_json;

constexpr char no_answer[] = "Não foi possível verificar atualizações.";
constexpr char unreadable_body[] = "Não foi possível ler o catálogo.";
constexpr char too_large[] = "Catálogo grande demais.";
constexpr char invalid_envelope[] = "Catálogo inválido.";
constexpr char older_serial[] = "Catálogo antigo recusado.";

std::string read_text(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void write_text(const std::filesystem::path& file, const std::string& text) {
  std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
}

class ManifestFetch : public testing::ReleaseServiceSuite {
 protected:
  ReleaseConfig config() const { return signed_config(); }
  std::filesystem::path releases_json() const { return data.path() / "releases.json"; }
  Result<Manifest> fetch(std::optional<std::uint64_t> previous = std::nullopt) const {
    return fetch_manifest(config(), data.path(), previous);
  }
  // Serves a signed catalog with this serial; returns the envelope text.
  std::string serve(std::uint64_t serial, const std::string& games = "{}") const {
    std::string text = key->envelope_json(catalog_json(serial, games));
    service->serve_manifest(text);
    return text;
  }

  testing::TemporaryFolder data;
};

TEST_F(ManifestFetch, AcceptedCatalogIsStoredExactlyAsRead) {
  std::string text = serve(12, R"({"zerlin":["2.0.0",1,"a",[]]})");
  std::uint64_t before = now_ms();
  auto manifest = fetch();
  std::uint64_t after = now_ms();
  ASSERT_TRUE(manifest.ok()) << manifest.error();
  EXPECT_EQ(manifest->serial, 12u);
  EXPECT_EQ(manifest->games.at("zerlin").version, "2.0.0");
  EXPECT_EQ(read_text(releases_json()), text);
  EXPECT_FALSE(std::filesystem::exists(data.path() / "releases.json.tmp"));

  auto requests = service->requests();
  ASSERT_FALSE(requests.empty());
  const std::string prefix = "GET /manifest.json?t=";
  ASSERT_EQ(requests.back().rfind(prefix, 0), 0u) << requests.back();
  std::uint64_t t = std::stoull(requests.back().substr(prefix.size()));
  EXPECT_GE(t, before);
  EXPECT_LE(t, after);
}

TEST_F(ManifestFetch, StatusOutsideTwoHundredsIsNoAnswer) {
  serve(1);
  for (int status : {302, 304, 404, 500, 503}) {
    service->set_behaviour(R"({"*":{"status":)" + std::to_string(status) +
                           R"(,"headers":{"Location":"/elsewhere/manifest.json"}}})");
    auto manifest = fetch();
    ASSERT_FALSE(manifest.ok()) << status;
    EXPECT_EQ(manifest.error(), no_answer) << status;
  }
  for (const auto& line : service->requests()) {
    EXPECT_EQ(line.find("/elsewhere"), std::string::npos) << "redirect followed: " << line;
  }
  EXPECT_FALSE(std::filesystem::exists(releases_json()));
}

TEST_F(ManifestFetch, AnyTwoHundredsStatusIsRead) {
  serve(1);
  service->set_behaviour(R"({"*":{"status":203}})");
  EXPECT_TRUE(fetch().ok());
}

TEST_F(ManifestFetch, EmptyBodyIsAnInvalidCatalog) {
  service->set_behaviour(R"({"*":{"body":""}})");
  EXPECT_EQ(fetch().error(), invalid_envelope);
  EXPECT_FALSE(std::filesystem::exists(releases_json()));
}

TEST_F(ManifestFetch, UnreadableEnvelopesAndSignatureFaults) {
  ManifestEnvelope good = key->envelope(catalog_json(3));
  struct Case {
    std::string body;
    std::string expected;
  };
  const Case cases[] = {
      {"not json", invalid_envelope},
      {R"({"payload":")" + good.payload + R"("})", invalid_envelope},
      {R"({"payload":")" + good.payload + R"(","signature":")" + good.signature +
           R"(","payload":"x"})",
       invalid_envelope},
      {R"({"payload":")" + good.payload + R"(","signature":")" + good.signature + R"("} x)",
       invalid_envelope},
      {R"({"payload":")" + good.payload + R"(","signature":"AAAA"})", "Assinatura inválida."},
      {R"({"payload":"+","signature":")" + good.signature + R"("})",
       "Catálogo de atualizações inválido."},
      {key->envelope_json("{}"), "Catálogo incompleto."},
      {R"([")" + good.payload + R"(",")" + good.signature + R"("])", ""},
  };
  for (const auto& c : cases) {
    service->serve_manifest(c.body);
    auto manifest = fetch();
    if (c.expected.empty()) {
      EXPECT_TRUE(manifest.ok()) << c.body << ": " << manifest.error();
    } else {
      ASSERT_FALSE(manifest.ok()) << c.body;
      EXPECT_EQ(manifest.error(), c.expected) << c.body;
      EXPECT_FALSE(std::filesystem::exists(releases_json())) << "refused, yet stored: " << c.body;
      EXPECT_FALSE(std::filesystem::exists(data.path() / "releases.json.tmp")) << c.body;
    }
  }
}

TEST_F(ManifestFetch, WrongKeySettingFailsEveryCatalog) {
  serve(1);
  ReleaseConfig wrong = config();
  wrong.public_key = testing::TestSigningKey().public_key_setting();
  EXPECT_EQ(fetch_manifest(wrong, data.path(), std::nullopt).error(), "Assinatura inválida.");
  wrong.public_key = "AAAA";
  EXPECT_EQ(fetch_manifest(wrong, data.path(), std::nullopt).error(),
            "Formato de chave pública inválido.");
}

TEST_F(ManifestFetch, SizeLimitIsOnTheDecodedText) {
  std::string text = serve(5);
  service->set_behaviour(R"({"*":{"pad_to":140000}})");
  auto at_limit = fetch();
  ASSERT_TRUE(at_limit.ok()) << at_limit.error();
  std::string stored = read_text(releases_json());
  EXPECT_EQ(stored.size(), 140000u);
  EXPECT_EQ(stored, text + std::string(140000 - text.size(), ' '));

  std::filesystem::remove(releases_json());
  service->set_behaviour(R"({"*":{"pad_to":140001}})");
  EXPECT_EQ(fetch().error(), too_large);
  EXPECT_FALSE(std::filesystem::exists(releases_json()));
  EXPECT_FALSE(std::filesystem::exists(data.path() / "releases.json.tmp"));

  // In UTF-16 the same 140000 characters take 280002 bytes: the limit is on the text.
  service->set_behaviour(R"({"*":{"pad_to":140000,"encoding":"utf-16"}})");
  EXPECT_TRUE(fetch().ok());
}

TEST_F(ManifestFetch, Utf16WithBomIsStoredAsUtf8WithoutIt) {
  std::string text = serve(6);
  // Python's "utf-16" writes a little-endian BOM; the big-endian codec none.
  for (
      const char* rule :
      {R"({"*":{"encoding":"utf-16"}})", R"({"*":{"bom":true,"encoding":"utf-16-be"}})",
       R"({"*":{"bom":true,"encoding":"utf-16-le","content_type":"application/json; charset=utf-16be"}})",
       R"({"*":{"bom":true}})"}) {
    std::filesystem::remove(releases_json());
    service->set_behaviour(rule);
    auto manifest = fetch();
    ASSERT_TRUE(manifest.ok()) << rule << ": " << manifest.error();
    EXPECT_EQ(read_text(releases_json()), text) << rule;
  }
}

TEST_F(ManifestFetch, CharsetLabelDecidesTheDecoding) {
  ManifestEnvelope signed_catalog = key->envelope(catalog_json(8));
  // "Ação" in an extra member shows how the body was decoded.
  auto body_with_note = [&](const std::string& note) {
    return R"({"note":")" + note + R"(","payload":")" + signed_catalog.payload +
           R"(","signature":")" + signed_catalog.signature + R"("})";
  };
  // The behaviour's "body" is a JSON string holding that text.
  auto quoted = [](const std::string& text) {
    std::string out;
    for (char c : text) {
      if (c == '"' || c == '\\') out.push_back('\\');
      out.push_back(c);
    }
    return '"' + out + '"';
  };
  std::string body = quoted(body_with_note("Ação"));

  service->set_behaviour(
      R"({"*":{"body":)" + body +
      R"(,"encoding":"latin-1","content_type":"application/json; charset=ISO-8859-1"}})");
  auto manifest = fetch();
  ASSERT_TRUE(manifest.ok()) << manifest.error();
  EXPECT_EQ(read_text(releases_json()), body_with_note("Ação"));

  // The same bytes without a label read as UTF-8: each lone byte becomes U+FFFD.
  service->set_behaviour(R"({"*":{"body":)" + body +
                         R"(,"encoding":"latin-1","content_type":"application/json"}})");
  ASSERT_TRUE(fetch().ok());
  EXPECT_EQ(read_text(releases_json()), body_with_note("A\xEF\xBF\xBD\xEF\xBF\xBDo"));

  // An unknown label also means UTF-8.
  service->set_behaviour(R"({"*":{"body":)" + body +
                         R"(,"content_type":"application/json; charset=no-such-label"}})");
  ASSERT_TRUE(fetch().ok());
  EXPECT_EQ(read_text(releases_json()), body_with_note("Ação"));

  // UTF-16BE by label alone, without a BOM.
  service->set_behaviour(
      R"({"*":{"encoding":"utf-16-be","content_type":"application/json; charset=utf-16be"}})");
  std::string text = serve(9);
  ASSERT_TRUE(fetch().ok());
  EXPECT_EQ(read_text(releases_json()), text);
}

TEST_F(ManifestFetch, SerialOrder) {
  std::string first = serve(10);
  ASSERT_TRUE(fetch().ok());
  ASSERT_EQ(read_text(releases_json()), first);

  serve(9);
  EXPECT_EQ(fetch(10).error(), older_serial);
  EXPECT_EQ(read_text(releases_json()), first) << "a refused catalog must not be stored";

  std::string equal = serve(10, R"({"movask":["1.0.0",1,"a",[]]})");
  auto same_serial = fetch(10);
  ASSERT_TRUE(same_serial.ok()) << same_serial.error();
  EXPECT_EQ(read_text(releases_json()), equal) << "an equal serial is accepted and stored again";

  serve(0);
  EXPECT_TRUE(fetch(std::nullopt).ok()) << "without a cached catalog any serial goes";
  EXPECT_EQ(fetch(0)->serial, 0u);
  EXPECT_EQ(fetch(1).error(), older_serial);

  serve(18446744073709551615ULL);
  EXPECT_TRUE(fetch(18446744073709551615ULL).ok());
}

TEST_F(ManifestFetch, BodyStallingPastTheTimeOutCannotBeRead) {
  // The head comes at once; the body trickles in far slower than 20 seconds allow.
  serve(2);
  service->set_behaviour(R"({"*":{"chunk_size":1,"chunk_delay":2}})");
  auto start = std::chrono::steady_clock::now();
  auto manifest = fetch();
  auto took = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(manifest.error(), unreadable_body);
  EXPECT_GE(took, 19s);
  EXPECT_LT(took, 40s);
  EXPECT_FALSE(std::filesystem::exists(releases_json()));
}

TEST_F(ManifestFetch, BodyStallingAfterTheHeadCannotBeRead) {
  // The head comes at once, then nothing until long after the 20 seconds.
  serve(2);
  service->set_behaviour(R"({"*":{"stall_after_head":40}})");
  auto start = std::chrono::steady_clock::now();
  auto manifest = fetch();
  auto took = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(manifest.error(), unreadable_body);
  EXPECT_GE(took, 19s);
  EXPECT_LT(took, 40s);
  EXPECT_FALSE(std::filesystem::exists(releases_json()));
}

TEST_F(ManifestFetch, BodyCutShortCannotBeRead) {
  serve(2);
  service->set_behaviour(R"({"*":{"cut_after":50}})");
  EXPECT_EQ(fetch().error(), unreadable_body);
  EXPECT_FALSE(std::filesystem::exists(releases_json()));
}

TEST_F(ManifestFetch, NoConnectionIsNoAnswer) {
  ReleaseConfig untrusted = config();
  untrusted.ca_file.clear();  // the system bundle does not know the service's certificate
  EXPECT_EQ(fetch_manifest(untrusted, data.path(), std::nullopt).error(), no_answer);

  ReleaseConfig closed = config();
  {
    testing::ReleaseService gone;
    closed.base_url = gone.base_url();
  }
  EXPECT_EQ(fetch_manifest(closed, data.path(), std::nullopt).error(), no_answer);
}

TEST_F(ManifestFetch, ProxyComesFromTheEnvironment) {
  serve(4);
  std::string closed_port;
  {
    testing::ReleaseService gone;
    closed_port = gone.base_url().substr(gone.base_url().rfind(':') + 1);
  }
  // A proxy that does not answer makes the fetch fail; excluding the host lifts it.
  setenv("https_proxy", ("http://127.0.0.1:" + closed_port).c_str(), 1);
  unsetenv("no_proxy");
  unsetenv("NO_PROXY");
  auto through_proxy = fetch();
  setenv("no_proxy", "127.0.0.1", 1);
  auto excluded = fetch();
  unsetenv("https_proxy");
  unsetenv("no_proxy");
  EXPECT_EQ(through_proxy.error(), no_answer);
  EXPECT_TRUE(excluded.ok()) << excluded.error();
}

TEST_F(ManifestFetch, StoreFailuresStillReturnTheCatalog) {
  std::string first = serve(1);
  ASSERT_TRUE(fetch().ok());
  // A folder in the temporary file's place makes its write fail.
  std::filesystem::create_directory(data.path() / "releases.json.tmp");
  serve(2);
  auto manifest = fetch(1);
  ASSERT_TRUE(manifest.ok()) << manifest.error();
  EXPECT_EQ(manifest->serial, 2u);
  EXPECT_EQ(read_text(releases_json()), first);
}

// The stored copy must be whole after a power loss too: the temporary file
// is flushed before it is moved over "releases.json", and the data folder
// after the move; a flush that fails keeps the previous copy.
TEST_F(ManifestFetch, TheStoredCopyIsFlushedBeforeItIsMovedIntoPlace) {
  std::string first = serve(1);
  {
    std::lock_guard<std::mutex> hold(flush_mutex);
    flushed_paths.clear();
  }
  ASSERT_TRUE(fetch().ok());
  {
    std::lock_guard<std::mutex> hold(flush_mutex);
    const std::vector<std::string> expected = {(data.path() / "releases.json.tmp").string(),
                                               data.path().string()};
    EXPECT_EQ(flushed_paths, expected);
    failing_flush = "/releases.json.tmp";
  }
  serve(2);
  auto manifest = fetch(1);
  {
    std::lock_guard<std::mutex> hold(flush_mutex);
    failing_flush.clear();
  }
  ASSERT_TRUE(manifest.ok()) << manifest.error();
  EXPECT_EQ(manifest->serial, 2u);
  EXPECT_EQ(read_text(releases_json()), first);
}

TEST_F(ManifestFetch, DataFolderIsCreated) {
  std::string text = serve(1);
  std::filesystem::path nested = data.path() / "a" / "b";
  ASSERT_TRUE(fetch_manifest(config(), nested, std::nullopt).ok());
  EXPECT_EQ(read_text(nested / "releases.json"), text);

  // A data folder that cannot be made: the catalog still comes back.
  write_text(data.path() / "file", "x");
  EXPECT_TRUE(fetch_manifest(config(), data.path() / "file" / "sub", std::nullopt).ok());
}

TEST_F(ManifestFetch, ConcurrentFetchesLeaveOneWholeText) {
  // Two valid catalogs of different lengths alternate while fetches overlap.
  std::string short_text = key->envelope_json(catalog_json(20));
  std::string long_text = key->envelope_json(catalog_json(20, R"({"zerlin":["9.9.9",1,"a",[]]})"));
  service->serve_manifest(short_text);
  ASSERT_TRUE(fetch(20).ok());
  std::atomic<bool> done{false};
  std::thread switcher([&] {
    for (int round = 0; !done; ++round) {
      service->serve_manifest(round % 2 ? long_text : short_text);
      std::this_thread::sleep_for(2ms);
    }
  });
  // Whoever reads the copy while the stores go on finds one whole accepted text.
  std::atomic<int> torn_reads{0};
  std::thread reader([&] {
    while (!done) {
      std::string seen = read_text(releases_json());
      if (seen != short_text && seen != long_text) ++torn_reads;
    }
  });
  std::vector<std::thread> fetchers;
  std::atomic<int> failures{0};
  for (int index = 0; index < 8; ++index) {
    fetchers.emplace_back([&] {
      for (int round = 0; round < 6; ++round) {
        if (!fetch(20).ok()) ++failures;
      }
    });
  }
  for (auto& fetcher : fetchers) fetcher.join();
  done = true;
  switcher.join();
  reader.join();
  EXPECT_EQ(failures, 0);
  EXPECT_EQ(torn_reads, 0);
  std::string stored = read_text(releases_json());
  EXPECT_TRUE(stored == short_text || stored == long_text) << stored;
  EXPECT_FALSE(std::filesystem::exists(data.path() / "releases.json.tmp"));
}

TEST_F(ManifestFetch, CatalogSignedByTheSigningToolIsAccepted) {
  key->write_private_pem(data.path() / "key.pem");
  write_text(data.path() / "catalog.json", catalog_json(77, R"({"kestrom":["3.1.4",1,"a",[]]})"));
  ASSERT_EQ(
      testing::run_release_tool("sign_catalog.py", {"sign", (data.path() / "key.pem").string(),
                                                    (data.path() / "catalog.json").string(),
                                                    (service->root() / "manifest.json").string()}),
      0);
  auto manifest = fetch();
  ASSERT_TRUE(manifest.ok()) << manifest.error();
  EXPECT_EQ(manifest->serial, 77u);
  EXPECT_EQ(manifest->games.at("kestrom").version, "3.1.4");
}

class CachedManifest : public ManifestFetch {};

TEST_F(CachedManifest, LoadsTheStoredCopyThroughVerification) {
  EXPECT_FALSE(load_cached_manifest(config(), data.path()).has_value()) << "no file";

  std::string text = key->envelope_json(catalog_json(33));
  write_text(releases_json(), text);
  auto loaded = load_cached_manifest(config(), data.path());
  ASSERT_TRUE(loaded.has_value());
  EXPECT_EQ(loaded->serial, 33u);
  EXPECT_EQ(read_text(releases_json()), text) << "the load never rewrites the file";

  ReleaseConfig other = config();
  other.public_key = testing::TestSigningKey().public_key_setting();
  EXPECT_FALSE(load_cached_manifest(other, data.path()).has_value()) << "signed by another key";
}

TEST_F(CachedManifest, NoLimitAndNoSerialCheckOnLoad) {
  std::string text = key->envelope_json(catalog_json(1)) + std::string(200000, '\n');
  write_text(releases_json(), text);
  EXPECT_TRUE(load_cached_manifest(config(), data.path()).has_value());
}

TEST_F(CachedManifest, DamagedCopiesLoadAsNone) {
  std::string text = key->envelope_json(catalog_json(1));
  for (const std::string& damaged :
       {std::string(), text.substr(0, text.size() - 1), "\xEF\xBB\xBF" + text,
        text.substr(0, text.size() - 1) + ",\"x\":\"\xFF\"}", std::string("{}")}) {
    write_text(releases_json(), damaged);
    EXPECT_FALSE(load_cached_manifest(config(), data.path()).has_value()) << damaged;
    EXPECT_EQ(read_text(releases_json()), damaged);
  }
  std::filesystem::remove(releases_json());
  std::filesystem::create_directory(releases_json());
  EXPECT_FALSE(load_cached_manifest(config(), data.path()).has_value()) << "a folder";
}

TEST(NowMs, MillisecondsSinceTheEpoch) {
  using std::chrono::system_clock;
  EXPECT_EQ(milliseconds_since_epoch(system_clock::time_point{}), 0u);
  EXPECT_EQ(milliseconds_since_epoch(system_clock::time_point{} - 1h), 0u) << "before 1970";
  EXPECT_EQ(milliseconds_since_epoch(system_clock::time_point{} - 1us), 0u);
  EXPECT_EQ(milliseconds_since_epoch(system_clock::time_point{} + 1999us), 1u)
      << "the fraction of a millisecond is dropped";
  std::uint64_t now = now_ms();
  EXPECT_GT(now, 1700000000000u);
}

}  // namespace
}  // namespace velmora
