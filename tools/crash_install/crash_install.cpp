// One package install as a process of its own, for the crash test that kills
// it at random moments, and a look at what an install left in a data folder.
//
//   crash_install install DATA_DIR BASE_URL CA_FILE PACKAGE_ID DESCRIPTOR_JSON
//   crash_install check DATA_DIR GAME_ID
//
// "install" exits 0 with the installed version on stdout, or 1 with the
// failure text. "check" prints one JSON object: the record (or null), whether
// the installed-game check passes, whether the record's folder exists, and
// the staging and replaced folders lying in the game's home folder.

#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>

#include "main/installed_game.hpp"
#include "releases/install_package.hpp"
#include "releases/install_record.hpp"
#include "releases/package_names.hpp"

namespace {

using velmora::PackageDescriptor;

PackageDescriptor read_descriptor(const std::string& file) {
  std::ifstream in(file);
  nlohmann::json document = nlohmann::json::parse(in);
  PackageDescriptor descriptor;
  descriptor.version = document.at("version").get<std::string>();
  descriptor.size = document.at("size").get<std::uint64_t>();
  descriptor.sha256 = document.at("sha256").get<std::string>();
  for (const auto& part : document.at("parts")) {
    descriptor.parts.push_back(velmora::PackagePart{part.at("path").get<std::string>(),
                                                    part.at("size").get<std::uint64_t>(),
                                                    part.at("sha256").get<std::string>()});
  }
  return descriptor;
}

int install(char** argv) {
  velmora::ReleaseConfig config{argv[3], "", argv[4]};
  const std::string package_id = argv[5];
  velmora::NoInstallProgress progress;
  velmora::Result<std::string> installed =
      velmora::install_package(progress, config, argv[2], package_id, read_descriptor(argv[6]));
  if (!installed) {
    std::cout << installed.error() << std::endl;
    return 1;
  }
  std::cout << *installed << std::endl;
  return 0;
}

int check(char** argv) {
  const std::filesystem::path data_dir = argv[2];
  const std::string id = argv[3];
  nlohmann::json out = nlohmann::json::object();
  std::optional<velmora::InstallRecord> record = velmora::read_install_record(data_dir, id);
  out["record"] = record ? nlohmann::json{{"folder", record->folder}, {"version", record->version}}
                         : nlohmann::json();
  std::optional<velmora::InstalledGame> game = velmora::read_installed_game(data_dir, id);
  out["valid"] = game.has_value() && game->valid;
  std::optional<std::filesystem::path> home = velmora::package_home_folder(data_dir, id);
  out["folder_exists"] = record && home && std::filesystem::exists(*home / record->folder);
  out["staging"] = nlohmann::json::array();
  out["replaced"] = nlohmann::json::array();
  std::error_code error;
  if (home && std::filesystem::is_directory(*home, error)) {
    for (const auto& entry : std::filesystem::directory_iterator(*home)) {
      const std::string name = entry.path().filename().string();
      if (name.find("-staging-") != std::string::npos) out["staging"].push_back(name);
      if (name.find("-replaced-") != std::string::npos) out["replaced"].push_back(name);
    }
  }
  std::cout << out.dump() << std::endl;
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "install" && argc == 7) return install(argv);
  if (mode == "check" && argc == 4) return check(argv);
  std::cerr << "usage: crash_install install DATA_DIR BASE_URL CA_FILE PACKAGE_ID DESCRIPTOR_JSON\n"
               "       crash_install check DATA_DIR GAME_ID\n";
  return 2;
}
