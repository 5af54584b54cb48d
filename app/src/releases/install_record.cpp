#include "releases/install_record.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <nlohmann/json.hpp>

#include "releases/json_file.hpp"
#include "releases/package_names.hpp"

namespace velmora {

namespace {

Failure os_failure(int error) {
  return fail(std::string(std::strerror(error)) + " (os error " + std::to_string(error) + ")");
}

std::optional<InstallRecord> record_from(const nlohmann::json& document) {
  std::optional<std::string> version = json_string_member(document, "version");
  if (!version) return std::nullopt;
  std::optional<std::string> folder = json_string_member(document, "folder");
  if (!folder) return std::nullopt;
  return InstallRecord{std::move(*folder), std::move(*version)};
}

Status write_whole_file(const std::filesystem::path& file, std::string_view text) {
  int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return os_failure(errno);
  while (!text.empty()) {
    ssize_t written = ::write(fd, text.data(), text.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      int error = errno;
      ::close(fd);
      return os_failure(error);
    }
    text.remove_prefix(static_cast<std::size_t>(written));
  }
  // Flushed before the rename so that a crash cannot leave an empty record
  // under the final name.
  if (::fsync(fd) != 0) {
    int error = errno;
    ::close(fd);
    return os_failure(error);
  }
  if (::close(fd) != 0) return os_failure(errno);
  return {};
}

}  // namespace

std::string install_record_text(const InstallRecord& record) {
  nlohmann::json document = nlohmann::json::object();  // keys kept sorted: folder, version
  document["folder"] = record.folder;
  document["version"] = record.version;
  return document.dump(-1, ' ', /*ensure_ascii=*/false, nlohmann::json::error_handler_t::replace);
}

Status write_install_record(const std::filesystem::path& data_dir, std::string_view package_id,
                            const InstallRecord& record) {
  std::optional<std::filesystem::path> final_file = install_record_file(data_dir, package_id);
  std::optional<std::filesystem::path> temp_file = install_record_temp_file(data_dir, package_id);
  if (!final_file || !temp_file) return fail("Pacote inválido.");

  if (Status written = write_whole_file(*temp_file, install_record_text(record)); !written) {
    return written;
  }
  if (std::rename(temp_file->c_str(), final_file->c_str()) != 0) return os_failure(errno);
  return {};
}

std::optional<InstallRecord> parse_install_record(std::string_view text) {
  std::optional<nlohmann::json> document = parse_json_text(text);
  if (!document) return std::nullopt;
  return record_from(*document);
}

std::optional<InstallRecord> read_install_record(const std::filesystem::path& data_dir,
                                                 std::string_view package_id) {
  std::optional<std::filesystem::path> file = install_record_file(data_dir, package_id);
  if (!file) return std::nullopt;
  std::optional<nlohmann::json> document = read_json_file(*file);
  if (!document) return std::nullopt;
  return record_from(*document);
}

std::optional<std::string> read_install_record_folder(const std::filesystem::path& data_dir,
                                                      std::string_view package_id) {
  std::optional<std::filesystem::path> file = install_record_file(data_dir, package_id);
  if (!file) return std::nullopt;
  std::optional<nlohmann::json> document = read_json_file(*file);
  if (!document) return std::nullopt;
  return json_string_member(*document, "folder");
}

}  // namespace velmora
