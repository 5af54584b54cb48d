#include "releases/install_record.hpp"

#include <nlohmann/json.hpp>

#include "platform/file_ops.hpp"
#include "releases/json_file.hpp"
#include "releases/package_names.hpp"

namespace velmora {

namespace {

// "folder" as a plain name, or nothing: the readers join it under a home
// folder, so a value that is not one name must never become a path.
std::optional<std::string> folder_member(const nlohmann::json& document) {
  std::optional<std::string> folder = json_string_member(document, "folder");
  if (!folder || !is_plain_folder_name(*folder)) return std::nullopt;
  return folder;
}

std::optional<InstallRecord> record_from(const nlohmann::json& document) {
  std::optional<std::string> version = json_string_member(document, "version");
  if (!version) return std::nullopt;
  std::optional<std::string> folder = folder_member(document);
  if (!folder) return std::nullopt;
  return InstallRecord{std::move(*folder), std::move(*version)};
}

}  // namespace

bool is_plain_folder_name(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  // "\\" too: it separates folders on Windows, and no package folder name holds one.
  // A NUL would end the name where the system reads it, so "..\0x" would climb out.
  return name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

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

  return replace_file(*temp_file, *final_file, install_record_text(record));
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
  return folder_member(*document);
}

}  // namespace velmora
