/*
 * Gets the release catalog from the service or from the copy on disk, and puts both through the
 * same envelope reading and signature check. A fetch goes from the request through status, size,
 * signature and serial checks, and only a catalog that passes them all is written to
 * "releases.json". The load reads that file back and answers nothing on any failure. Fetches may
 * overlap, but their stores take turns on one lock.
 */
#include "releases/manifest_fetch.hpp"

#include <chrono>
#include <mutex>
#include <string>

#include "platform/file_ops.hpp"
#include "platform/http_client.hpp"
#include "platform/text_decoding.hpp"
#include "releases/catalog_signature.hpp"
#include "releases/manifest_reader.hpp"

namespace velmora {

namespace {

constexpr char no_answer[] = "Não foi possível verificar atualizações.";
constexpr char unreadable_body[] = "Não foi possível ler o catálogo.";
constexpr char too_large[] = "Catálogo grande demais.";
constexpr char invalid_envelope[] = "Catálogo inválido.";
constexpr char older_serial[] = "Catálogo antigo recusado.";

constexpr std::chrono::seconds fetch_timeout{20};

// Fetches run at once (the start-up check and a command); their stores share
// one temporary name, so one store at a time keeps "releases.json" whole.
std::mutex store_lock;

// The text keeps its envelope and signature, so load_cached_manifest can verify it again from the
// file alone.
void store_catalog_text(const std::filesystem::path& data_dir, const std::string& text) {
  std::lock_guard<std::mutex> hold(store_lock);
  (void)create_dirs(data_dir);
  (void)replace_file(data_dir / "releases.json.tmp", data_dir / "releases.json", text);
}

}  // namespace

Result<Manifest> fetch_manifest(const ReleaseConfig& config, const std::filesystem::path& data_dir,
                                std::optional<std::uint64_t> previous_serial) {
  // The time makes the URL differ from one millisecond to the next, so a cache keyed by the whole
  // URL does not answer with an earlier catalog.
  const std::string url = config.base_url + "/manifest.json?t=" + std::to_string(now_ms());

  HttpGetSettings settings;
  settings.total_timeout = fetch_timeout;
  settings.ca_file = config.ca_file;
  settings.max_body_bytes = kMaxCatalogBodyBytes;
  HttpGetResult response = http_get(url, settings);

  // The last three ends go on to the status check, which comes before the body's own faults: a 404
  // with a broken body is reported as no answer, not as an unreadable catalog.
  switch (response.end) {
    case HttpGetEnd::setup_failed:
      return fail(response.error);
    case HttpGetEnd::not_answered:
      return fail(no_answer);
    case HttpGetEnd::completed:
    case HttpGetEnd::body_failed:
    case HttpGetEnd::body_too_large:
      break;
  }
  if (response.status < 200 || response.status > 299) return fail(no_answer);
  if (response.end == HttpGetEnd::body_failed) return fail(unreadable_body);
  if (response.end == HttpGetEnd::body_too_large) return fail(too_large);

  const std::string text = decode_body_text(response.body, response.content_type);
  if (text.size() > kMaxCatalogText) return fail(too_large);

  auto envelope = read_manifest_envelope(text);
  if (!envelope) return fail(invalid_envelope);
  auto manifest = verify_catalog(*envelope, config.public_key);
  if (!manifest) return manifest.failure();
  // An equal serial passes: after 7, another 7 is accepted and 6 is refused. The check stands
  // before the store, so a refused catalog never replaces the local copy.
  if (previous_serial && manifest->serial < *previous_serial) return fail(older_serial);

  // Storing is best-effort: the verified catalog is the answer either way.
  store_catalog_text(data_dir, text);
  return manifest;
}

std::optional<Manifest> load_cached_manifest(const ReleaseConfig& config,
                                             const std::filesystem::path& data_dir) {
  auto text = read_file(data_dir / "releases.json");
  if (!text || !is_valid_utf8(*text)) return std::nullopt;
  auto envelope = read_manifest_envelope(*text);
  if (!envelope) return std::nullopt;
  auto manifest = verify_catalog(*envelope, config.public_key);
  if (!manifest) return std::nullopt;
  return std::move(manifest.value());
}

std::uint64_t now_ms() {
  return milliseconds_since_epoch(std::chrono::system_clock::now());
}

std::uint64_t milliseconds_since_epoch(std::chrono::system_clock::time_point time) {
  using namespace std::chrono;
  // Truncation drops the fraction of a millisecond; a time before 1970 reads 0.
  auto ms = duration_cast<milliseconds>(time.time_since_epoch()).count();
  return ms < 0 ? 0 : static_cast<std::uint64_t>(ms);
}

}  // namespace velmora
