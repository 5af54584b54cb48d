#include "releases/package_unpack_swap.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <limits>
#include <memory>
#include <optional>

#include "platform/file_ops.hpp"
#include "platform/os_error.hpp"
#include "platform/zip_archive.hpp"
#include "releases/install_record.hpp"
#include "releases/manifest_fetch.hpp"
#include "releases/package_names.hpp"
#include "releases/zip_entry_names.hpp"

namespace velmora {

namespace {

constexpr std::string_view kGameRequiredFile = "desktop.mjs";
constexpr std::string_view kRunnerRequiredFile = "Velmora Games.exe";

// Large enough that a big entry costs few system calls, small enough that
// memory stays flat whatever the package holds.
constexpr std::size_t kCopyBufferSize = 256 * 1024;

// Copies the entry's data into a new regular file at `path`, whatever kind of
// file the archive says it was. The stream checks the CRC-32 at its end.
// The file's writeback starts as it is closed, so that the flush of the whole
// package before the swap finds most of it on disk already.
Status write_entry_file(ZipEntryStream& stream, const std::filesystem::path& path, char* buffer) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) return last_os_failure();
  while (true) {
    Result<std::size_t> got = stream.read(buffer, kCopyBufferSize);
    if (!got) {
      ::close(fd);
      return got.failure();
    }
    if (*got == 0) break;
    if (Status written = write_all(fd, std::string_view(buffer, *got)); !written) {
      ::close(fd);
      return written;
    }
  }
  start_writeback(fd);
  if (::close(fd) != 0) return last_os_failure();
  return {};
}

// Flushes `folder`, each folder above it inside `data_dir`, and `data_dir`,
// so that the names made in them (the package folder, and a home folder made
// for it) are on disk.
Status flush_folders_up_to(const std::filesystem::path& folder,
                           const std::filesystem::path& data_dir) {
  const std::filesystem::path inside = folder.lexically_relative(data_dir);
  std::filesystem::path at = folder;
  for (auto level = inside.begin(); level != inside.end(); ++level, at = at.parent_path()) {
    if (Status flushed = flush_folder(at); !flushed) return flushed;
  }
  return flush_folder(data_dir);
}

bool path_exists(const std::filesystem::path& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0;
}

// The runner is started as a program, so its executable gets the execute bit
// wherever it has the read bit.
Status make_executable(const std::filesystem::path& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return last_os_failure();
  if (!S_ISREG(info.st_mode)) return {};
  const mode_t mode = info.st_mode & 07777;
  if (::chmod(path.c_str(), mode | ((mode & 0444) >> 2)) != 0) return last_os_failure();
  return {};
}

// The phases after the download report the whole package as received.
void report_phase(InstallProgressSink& progress, const std::string& package_id, InstallPhase phase,
                  std::uint64_t size) {
  progress.report(InstallProgress{package_id, phase, 100, size, size});
}

}  // namespace

std::string_view required_package_file(std::string_view package_id) {
  return package_id == kRunnerPackageId ? kRunnerRequiredFile : kGameRequiredFile;
}

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
  const std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
  return b > max - a ? max : a + b;
}

Status unpack_package_archive(const std::filesystem::path& archive_file,
                              const std::filesystem::path& staging) {
  Result<ZipFile> file = ZipFile::open(archive_file);
  if (!file) return file.failure();
  Result<ZipArchive> archive = ZipArchive::read(std::move(*file));
  if (!archive) return fail("Arquivo ZIP inválido.");

  auto buffer = std::make_unique<char[]>(kCopyBufferSize);
  std::uint64_t declared_total = 0;
  for (std::uint64_t index = 0; index < archive->entry_count(); ++index) {
    Result<ZipEntryStream> stream = archive->open_entry(index);
    if (!stream) return stream.failure();

    const ZipEntryInfo& info = archive->entry(index);
    const std::string name = decode_entry_name(info.raw_name, info.utf8_flag);
    std::optional<std::filesystem::path> relative = entry_relative_path(name);
    if (!relative) return fail("Arquivo contém caminho inválido.");

    // Counted from the archive's own declarations, before a byte is written.
    declared_total = saturating_add(declared_total, info.declared_size);
    if (declared_total > kMaxDeclaredInstallSize) {
      return fail("Pacote excede o limite de instalação.");
    }

    const std::filesystem::path output = staging / *relative;
    if (is_directory_entry_name(name)) {
      if (Status made = create_dirs(output); !made) return made;
      continue;
    }
    if (Status made = create_dirs(output.parent_path()); !made) return made;
    if (Status written = write_entry_file(*stream, output, buffer.get()); !written) return written;
  }
  return {};
}

Result<std::string> install_downloaded_package(InstallProgressSink& progress,
                                               const std::filesystem::path& data_dir,
                                               const std::string& package_id,
                                               const PackageDescriptor& descriptor,
                                               const std::filesystem::path& download_file) {
  report_phase(progress, package_id, InstallPhase::install, descriptor.size);

  std::optional<PackagePlaces> places = package_places(data_dir, package_id, descriptor);
  if (!places) return fail("Pacote inválido.");
  if (Status made = create_dirs(places->home_folder); !made) return made.failure();

  const std::filesystem::path staging = staging_folder(*places, now_ms());
  if (::mkdir(staging.c_str(), 0777) != 0) return last_os_failure();

  // From here until the swap a failure removes what was unpacked and the download.
  auto abandon = [&](Failure failure) -> Result<std::string> {
    (void)remove_tree(staging);
    (void)remove_file(download_file);
    return failure;
  };
  if (Status unpacked = unpack_package_archive(download_file, staging); !unpacked) {
    return abandon(unpacked.failure());
  }
  const std::string_view required = required_package_file(package_id);
  const std::filesystem::path required_path = staging / std::string(required);
  if (!path_exists(required_path)) {
    return abandon(fail("Pacote inválido (" + std::string(required) + " ausente)."));
  }
  if (package_id == kRunnerPackageId) {
    if (Status marked = make_executable(required_path); !marked) return abandon(marked.failure());
  }
  // A record must never name a folder whose files are not on disk: every file
  // and folder of the package is flushed before the swap.
  if (Status flushed = flush_tree(staging); !flushed) return abandon(flushed.failure());

  // The swap. Between the two moves the package folder is briefly absent.
  const std::filesystem::path& target = places->package_folder;
  std::optional<std::filesystem::path> replaced;
  if (path_exists(target)) {
    std::filesystem::path aside = replaced_folder(*places, now_ms());
    if (Status moved = rename_over(target, aside); !moved) return moved.failure();
    replaced = std::move(aside);
  }
  if (Status moved = rename_over(staging, target); !moved) {
    if (replaced) (void)rename_over(*replaced, target);
    (void)remove_tree(staging);
    return fail("Não foi possível concluir a instalação: " + moved.error());
  }
  if (replaced) (void)remove_tree(*replaced);
  // The package folder's new name, and any folder made for it, before the
  // record that names it.
  if (Status flushed = flush_folders_up_to(places->home_folder, data_dir); !flushed) {
    return flushed.failure();
  }

  InstallRecord record{places->package_folder_name, descriptor.version};
  if (Status written = write_install_record(data_dir, package_id, record); !written) {
    return written.failure();
  }
  (void)remove_file(download_file);
  report_phase(progress, package_id, InstallPhase::ready, descriptor.size);
  return descriptor.version;
}

}  // namespace velmora
