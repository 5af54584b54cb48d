#include "main/package_install_guard.hpp"

#include <condition_variable>
#include <mutex>
#include <set>
#include <utility>

#include "main/events.hpp"
#include "releases/install_package.hpp"

namespace velmora {

namespace {

// The guards held in this process, by data folder and package id. An entry
// lives only while its guard does, so the set never outgrows the installs
// that run at once.
struct HeldGuards {
  std::mutex mutex;
  std::condition_variable released;
  std::set<std::string> keys;
};

// Never destroyed: a detached command task may still hold a guard while the
// process exits.
HeldGuards& held_guards() {
  static HeldGuards* guards = new HeldGuards();
  return *guards;
}

std::string guard_key(const std::filesystem::path& data_dir, const std::string& package_id) {
  // A NUL byte can be part of neither a path nor a package id, so no two
  // pairs give the same key. The data folder is one value for the whole
  // process, so it is taken as written.
  std::string key = data_dir.string();
  key += '\0';
  key += package_id;
  return key;
}

}  // namespace

PackageInstallGuard::PackageInstallGuard(std::filesystem::path data_dir, std::string package_id)
    : data_dir_(std::move(data_dir)),
      package_id_(std::move(package_id)),
      key_(guard_key(data_dir_, package_id_)) {
  HeldGuards& guards = held_guards();
  std::unique_lock lock(guards.mutex);
  guards.released.wait(lock, [&] { return !guards.keys.contains(key_); });
  guards.keys.insert(key_);
}

PackageInstallGuard::~PackageInstallGuard() {
  HeldGuards& guards = held_guards();
  {
    std::lock_guard lock(guards.mutex);
    guards.keys.erase(key_);
  }
  guards.released.notify_all();
}

Result<std::string> install_package_guarded(const PackageInstallGuard& guard, const AppHandle& app,
                                            const ReleaseConfig& release,
                                            const PackageDescriptor& descriptor) {
  DownloadProgressEvents progress(app);
  return install_package(progress, release, guard.data_dir(), guard.package_id(), descriptor);
}

}  // namespace velmora
