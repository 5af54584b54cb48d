#include "releases/install_package.hpp"

#include "releases/package_download.hpp"
#include "releases/package_install.hpp"

namespace velmora {

Result<std::string> install_package(const AppHandle& app, const ReleaseConfig& config,
                                    const std::filesystem::path& data_dir,
                                    const std::string& package_id,
                                    const PackageDescriptor& descriptor) {
  Result<std::filesystem::path> download =
      download_package(app, config, data_dir, package_id, descriptor);
  if (!download) return download.failure();
  return install_downloaded_package(app, data_dir, package_id, descriptor, *download);
}

}  // namespace velmora
