#include "releases/package_download.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string_view>
#include <utility>

#include "platform/file_ops.hpp"
#include "platform/http_stream.hpp"
#include "platform/os_error.hpp"
#include "platform/sha256.hpp"
#include "releases/package_names.hpp"

namespace velmora {

namespace {

constexpr std::string_view kInvalidPackage = "Pacote inválido.";
constexpr std::string_view kUnavailable = "Download indisponível. Tente novamente.";
constexpr std::string_view kTooLarge = "Tamanho do download inválido.";
constexpr std::string_view kBrokenOff = "Erro ao baixar pacote. Tente novamente.";
constexpr std::string_view kPartDamaged = "Download danificado. Tente novamente.";
constexpr std::string_view kPackageMismatch = "Integridade do pacote inválida.";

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
// checked, hashed into both digests, written and reported before the stream
// gathers the next one, so no more than one chunk is ever held.
class PackageReceiver final : public HttpStreamReceiver {
 public:
  PackageReceiver(InstallProgressSink& progress, const std::string& package_id,
                  const PackageDescriptor& descriptor, int fd)
      : progress_(progress), package_id_(package_id), descriptor_(descriptor), fd_(fd) {}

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

  // The bytes this part and the package still have room for. The stream
  // gathers no chunk past it, so the chunk that fails the size check below
  // holds exactly the transport's write that passed the size, and every byte
  // before that write is written first, as with one chunk per write.
  std::uint64_t room() const override {
    if (part_received_ > part_->size || received_ > descriptor_.size) return 0;
    return std::min(part_->size - part_received_, descriptor_.size - received_);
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
    progress_.report(InstallProgress{package_id_, InstallPhase::download,
                                     download_percent(received_, descriptor_.size), received_,
                                     descriptor_.size});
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

  InstallProgressSink& progress_;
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

Result<std::filesystem::path> download_package(InstallProgressSink& progress,
                                               const ReleaseConfig& config,
                                               const std::filesystem::path& data_dir,
                                               const std::string& package_id,
                                               const PackageDescriptor& descriptor) {
  return download_package(progress, config, data_dir, package_id, descriptor, kPartTimeout);
}

Result<std::filesystem::path> download_package(InstallProgressSink& progress,
                                               const ReleaseConfig& config,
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
  if (fd < 0) return last_os_failure();

  PackageReceiver receiver(progress, package_id, descriptor, fd);
  Status fetched = fetch_parts(*http, receiver, config, descriptor);

  // A file that does not close cleanly may not hold what was written.
  if (::close(fd) != 0 && fetched) fetched = last_os_failure();
  if (!fetched) {
    (void)remove_file(file);  // clean-up: its own failure is ignored
    return fetched.failure();
  }
  return file;
}

}  // namespace velmora
