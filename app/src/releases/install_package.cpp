/*
 * Runs an install as two steps in a fixed order: the path that the download step returns is what
 * the unpacking step works on, and a failed download ends the install with its own failure.
 */
#include "releases/install_package.hpp"

#include "releases/package_download.hpp"
#include "releases/package_unpack_swap.hpp"

namespace velmora {

Result<std::string> install_package(InstallProgressSink& progress, const ReleaseConfig& config,
                                    const std::filesystem::path& data_dir,
                                    const std::string& package_id,
                                    const PackageDescriptor& descriptor) {
  Result<std::filesystem::path> download =
      download_package(progress, config, data_dir, package_id, descriptor);
  if (!download) return download.failure();
  return install_downloaded_package(progress, data_dir, package_id, descriptor, *download);
}

}  // namespace velmora
