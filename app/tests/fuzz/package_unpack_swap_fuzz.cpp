// The install half on arbitrary archives: unpack into a staging folder, the
// swap into the package folder, the install record. The first byte chooses
// the package (a game or the game runner) and whether an earlier install is
// there (an older version, or the same one installed again); the rest is the
// download file. Whatever the archive holds:
// nothing is written outside the data folder and no link is made; the
// download file and every staging or replaced folder are gone afterwards; a
// success leaves the record naming a package folder that holds the required
// file; a failure leaves the earlier version and its record as they were.

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "entry_name_checks.hpp"
#include "releases/install_progress.hpp"
#include "releases/install_record.hpp"
#include "releases/package_names.hpp"
#include "releases/package_unpack_swap.hpp"

namespace {

namespace fs = std::filesystem;
using velmora::fuzz::require;

// One folder for the whole run, in memory where the system has it.
const fs::path& work_folder() {
  static const fs::path folder = [] {
    std::error_code error;
    fs::path base =
        fs::exists("/dev/shm", error) ? fs::path("/dev/shm") : fs::temp_directory_path();
    std::string name = (base / "velmora-fuzz-install-XXXXXX").string();
    require(::mkdtemp(name.data()) != nullptr);
    return fs::path(name);
  }();
  return folder;
}

std::string file_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void write_file(const fs::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  require(out.good());
}

ino_t inode_of(const fs::path& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

// Every name in the tree is a plain folder or regular file, never a link.
void require_no_links(const fs::path& folder) {
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
    require(!entry.is_symlink() && (entry.is_directory() || entry.is_regular_file()));
  }
}

constexpr std::string_view kSha256 =
    "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const bool runner = (data[0] & 1) != 0;
  const bool earlier = (data[0] & 2) != 0;
  const bool same_version = (data[0] & 4) != 0;
  const std::string_view archive(reinterpret_cast<const char*>(data + 1), size - 1);

  const fs::path& work = work_folder();
  const fs::path data_dir = work / "data";
  const fs::path outside = work / "outside";
  fs::remove_all(data_dir);
  fs::remove_all(outside);
  fs::create_directories(data_dir);
  fs::create_directories(outside);

  const std::string id = runner ? std::string(velmora::kRunnerPackageId) : "zerlin";
  velmora::PackageDescriptor descriptor{"2.0.0", archive.size(), std::string(kSha256), {}};
  std::optional<velmora::PackagePlaces> places = velmora::package_places(data_dir, id, descriptor);
  require(places.has_value());

  // An earlier install, as an install would have left it.
  std::optional<velmora::InstallRecord> earlier_record;
  fs::path earlier_folder;
  fs::path earlier_marker;
  ino_t earlier_inode = 0;
  if (earlier) {
    velmora::PackageDescriptor old{
        same_version ? descriptor.version : "1.0.0", 1, std::string(kSha256), {}};
    std::optional<std::string> folder = velmora::package_folder_name(old);
    require(folder.has_value());
    earlier_folder = places->home_folder / *folder;
    fs::create_directories(earlier_folder);
    earlier_marker = earlier_folder / "marker";
    write_file(earlier_marker, "earlier");
    earlier_inode = inode_of(earlier_folder);
    earlier_record = velmora::InstallRecord{*folder, old.version};
    require(velmora::write_install_record(data_dir, id, *earlier_record).ok());
  }

  fs::create_directories(places->download_file.parent_path());
  write_file(places->download_file, archive);

  auto earlier_kept = [&] {
    return inode_of(earlier_folder) == earlier_inode && file_text(earlier_marker) == "earlier";
  };

  velmora::NoInstallProgress progress;
  velmora::Result<std::string> installed = velmora::install_downloaded_package(
      progress, data_dir, id, descriptor, places->download_file);

  require(!fs::exists(places->download_file));
  require(fs::is_empty(outside));
  for (const fs::directory_entry& entry : fs::directory_iterator(work)) {
    require(entry.path() == data_dir || entry.path() == outside);
  }
  if (fs::exists(places->home_folder)) {
    for (const fs::directory_entry& entry : fs::directory_iterator(places->home_folder)) {
      const std::string name = entry.path().filename().string();
      require(name.find("-staging-") == std::string::npos);
      require(name.find("-replaced-") == std::string::npos);
    }
  }

  std::optional<velmora::InstallRecord> record = velmora::read_install_record(data_dir, id);
  if (installed) {
    require(*installed == descriptor.version);
    require(record && record->folder == places->package_folder_name &&
            record->version == descriptor.version);
    const fs::path required =
        places->package_folder / std::string(velmora::required_package_file(id));
    struct stat info {};
    require(::lstat(required.c_str(), &info) == 0 && S_ISREG(info.st_mode));
    if (runner) require((info.st_mode & 0100) != 0 || (info.st_mode & 0400) == 0);
    require_no_links(places->package_folder);
    // The folder of the same name is replaced; an older version's stays.
    if (earlier && same_version) require(inode_of(earlier_folder) != earlier_inode);
    if (earlier && !same_version) require(earlier_kept());
  } else {
    if (!earlier || !same_version) require(!fs::exists(places->package_folder));
    if (earlier) {
      require(record && record->folder == earlier_record->folder &&
              record->version == earlier_record->version);
      require(earlier_kept());
    } else {
      require(!record);
    }
  }
  return 0;
}
