#include "releases/package_download.hpp"

#include <fcntl.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>

#include "main/events.hpp"
#include "platform/file_ops.hpp"
#include "platform/http_stream.hpp"
#include "platform/os_error.hpp"
#include "releases/package_names.hpp"

namespace velmora {

namespace {

constexpr std::string_view kInvalidPackage = "Pacote inválido.";
constexpr std::string_view kUnavailable = "Download indisponível. Tente novamente.";
constexpr std::string_view kTooLarge = "Tamanho do download inválido.";
constexpr std::string_view kBrokenOff = "Erro ao baixar pacote. Tente novamente.";
constexpr std::string_view kPartDamaged = "Download danificado. Tente novamente.";
constexpr std::string_view kPackageMismatch = "Integridade do pacote inválida.";

std::string openssl_error_text() {
  unsigned long code = ERR_get_error();
  if (code == 0) return "SHA-256 failed";
  char text[256] = {};
  ERR_error_string_n(code, text, sizeof text);
  return text;
}

// One running SHA-256 over OpenSSL's EVP interface (which picks the CPU's
// SHA instructions where there are any).
class Sha256 {
 public:
  Status start() {
    if (!ctx_) ctx_.reset(EVP_MD_CTX_new());
    if (!ctx_ || EVP_DigestInit_ex(ctx_.get(), EVP_sha256(), nullptr) != 1) {
      return fail(openssl_error_text());
    }
    return {};
  }

  Status update(std::string_view data) {
    if (EVP_DigestUpdate(ctx_.get(), data.data(), data.size()) != 1) {
      return fail(openssl_error_text());
    }
    return {};
  }

  // The digest as 64 lower-case hexadecimal characters.
  Result<std::string> finish_hex() {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(ctx_.get(), digest, &length) != 1) return fail(openssl_error_text());
    static constexpr char kHex[] = "0123456789abcdef";
    std::string hex(std::size_t{length} * 2, '\0');
    for (unsigned int i = 0; i < length; ++i) {
      hex[2 * i] = kHex[digest[i] >> 4];
      hex[2 * i + 1] = kHex[digest[i] & 0x0f];
    }
    return hex;
  }

 private:
  struct Free {
    void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
  };
  std::unique_ptr<EVP_MD_CTX, Free> ctx_;
};

// Writes all of `data`, going on after short writes and interruptions.
Status write_all(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t written = ::write(fd, data.data(), data.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return fail(last_os_error_text());
    }
    data.remove_prefix(static_cast<std::size_t>(written));
  }
  return {};
}

bool request_is_valid(const std::string& package_id, const PackageDescriptor& descriptor) {
  if (descriptor.size < 1 || descriptor.size > kMaxPackageSize) return false;
  if (descriptor.parts.empty() || descriptor.parts.size() > kMaxPackageParts) return false;
  if (!is_valid_package_id(package_id) || !is_valid_package_sha256(descriptor.sha256) ||
      !is_valid_package_version(descriptor.version)) {
    return false;
  }
  for (const PackagePart& part : descriptor.parts) {
    if (part.path.empty() || part.path.front() != '/') return false;
  }
  return true;
}

// The counters and digests of one download, fed chunk by chunk. Each chunk is
// checked, hashed into both digests, written and reported before libcurl
// delivers the next one, so no more than one chunk is ever held.
class PackageReceiver final : public HttpStreamReceiver {
 public:
  PackageReceiver(const AppHandle& app, const std::string& package_id,
                  const PackageDescriptor& descriptor, int fd)
      : app_(app), package_id_(package_id), descriptor_(descriptor), fd_(fd) {}

  Status start_package() { return whole_.start(); }

  Status start_part(const PackagePart& part) {
    part_ = &part;
    part_received_ = 0;
    failure_.reset();
    return part_hash_.start();
  }

  bool on_status(long status) override {
    if (status < 200 || status > 299) return stop(fail(std::string(kUnavailable)));
    return true;
  }

  bool on_chunk(std::string_view chunk) override {
    part_received_ += chunk.size();
    received_ += chunk.size();
    if (part_received_ > part_->size || received_ > descriptor_.size) {
      return stop(fail(std::string(kTooLarge)));
    }
    if (Status s = whole_.update(chunk); !s) return stop(s.failure());
    if (Status s = part_hash_.update(chunk); !s) return stop(s.failure());
    if (Status s = write_all(fd_, chunk); !s) return stop(s.failure());
    emit_download_progress(
        app_, download_progress_payload(package_id_, download_percent(received_, descriptor_.size),
                                        "download", received_, descriptor_.size));
    return true;
  }

  // What the part came to once its transfer ended.
  Status finish_part(const HttpStreamOutcome& outcome) {
    switch (outcome.end) {
      case HttpStreamEnd::stopped:
        return failure_ ? *failure_ : fail(std::string(kBrokenOff));
      case HttpStreamEnd::not_answered:
        return fail(std::string(kUnavailable));
      case HttpStreamEnd::body_failed:
        return fail(std::string(kBrokenOff));
      case HttpStreamEnd::completed:
        break;
    }
    Result<std::string> digest = part_hash_.finish_hex();
    if (!digest) return digest.failure();
    // Exact comparison: a catalog hash in upper case never matches.
    if (part_received_ != part_->size || *digest != part_->sha256) {
      return fail(std::string(kPartDamaged));
    }
    return {};
  }

  Status finish_package() {
    Result<std::string> digest = whole_.finish_hex();
    if (!digest) return digest.failure();
    if (received_ != descriptor_.size || *digest != descriptor_.sha256) {
      return fail(std::string(kPackageMismatch));
    }
    return {};
  }

 private:
  bool stop(Failure failure) {
    failure_ = std::move(failure);
    return false;
  }

  const AppHandle& app_;
  const std::string& package_id_;
  const PackageDescriptor& descriptor_;
  const int fd_;

  std::uint64_t received_ = 0;
  Sha256 whole_;
  const PackagePart* part_ = nullptr;
  std::uint64_t part_received_ = 0;
  Sha256 part_hash_;
  std::optional<Failure> failure_;
};

// Steps from the first request on: every part in catalog order, then the
// whole package.
Status fetch_parts(HttpStream& http, PackageReceiver& receiver, const ReleaseConfig& config,
                   const PackageDescriptor& descriptor) {
  if (Status s = receiver.start_package(); !s) return s;
  for (const PackagePart& part : descriptor.parts) {
    if (Status s = receiver.start_part(part); !s) return s;
    // Plain concatenation: the catalog's path already begins with "/".
    HttpStreamOutcome outcome = http.get(config.base_url + part.path, receiver);
    if (Status s = receiver.finish_part(outcome); !s) return s;
  }
  return receiver.finish_package();
}

}  // namespace

std::uint64_t download_percent(std::uint64_t received, std::uint64_t size) {
  double ratio = static_cast<double>(received) / static_cast<double>(size);
  return static_cast<std::uint64_t>(std::round(ratio * 100.0));
}

Result<std::filesystem::path> download_package(const AppHandle& app, const ReleaseConfig& config,
                                               const std::filesystem::path& data_dir,
                                               const std::string& package_id,
                                               const PackageDescriptor& descriptor) {
  return download_package(app, config, data_dir, package_id, descriptor, kPartTimeout);
}

Result<std::filesystem::path> download_package(const AppHandle& app, const ReleaseConfig& config,
                                               const std::filesystem::path& data_dir,
                                               const std::string& package_id,
                                               const PackageDescriptor& descriptor,
                                               std::chrono::milliseconds part_timeout) {
  // Nothing is touched for a descriptor that breaks a limit or a name rule.
  if (!request_is_valid(package_id, descriptor)) return fail(std::string(kInvalidPackage));
  std::optional<PackagePlaces> places = package_places(data_dir, package_id, descriptor);
  if (!places) return fail(std::string(kInvalidPackage));

  if (Status s = create_dirs(downloads_folder(data_dir)); !s) return s.failure();
  const std::filesystem::path& file = places->download_file;

  Result<HttpStream> http = HttpStream::open(HttpStreamSettings{config.ca_file, part_timeout});
  if (!http) return http.failure();

  // An earlier attempt's file of the same name starts again from zero.
  int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return fail(last_os_error_text());

  PackageReceiver receiver(app, package_id, descriptor, fd);
  Status fetched = fetch_parts(*http, receiver, config, descriptor);

  // A file that does not close cleanly may not hold what was written.
  if (::close(fd) != 0 && fetched) fetched = fail(last_os_error_text());
  if (!fetched) {
    (void)remove_file(file);  // clean-up: its own failure is ignored
    return fetched.failure();
  }
  return file;
}

}  // namespace velmora
