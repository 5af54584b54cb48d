#pragma once

// The second half of a package install: unpack the verified download file
// into a fresh staging folder with strict checks on every entry, make sure the
// package has its required file, swap the staging folder into the package
// folder, write the install record, delete the download file, report each phase.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/result.hpp"
#include "releases/install_progress.hpp"
#include "releases/manifest.hpp"

namespace velmora {

// The file that must lie at the top of an unpacked package: "Velmora Games.exe"
// for the game runner package, "desktop.mjs" for a game.
std::string_view required_package_file(std::string_view package_id);

// a + b, held at the largest 64-bit value instead of wrapping.
std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b);

// Unpacks every entry of the archive `archive_file`, by index, under the
// existing folder `staging`. Failures: the operating system's error text (the
// file cannot be opened, a folder or file cannot be made or written),
// "Arquivo ZIP inválido." (the archive as a whole), libzip's own text (an
// entry that cannot be opened or read, or whose CRC-32 does not match),
// "Arquivo contém caminho inválido." and "Pacote excede o limite de
// instalação.". Whatever was written stays for the caller to remove. Each
// file's writeback is started as it is closed; nothing is flushed here.
Status unpack_package_archive(const std::filesystem::path& archive_file,
                              const std::filesystem::path& staging);

// Installs the package from `download_file` (closed, its size and SHA-256
// already proven against `descriptor`) and returns the descriptor's version.
// Reports the phase "install" first and "ready" on success. Every unpacked
// file and folder, and the package folder's name, are flushed to disk before
// the record that names them is written (flushed too, and then its folder),
// so that even a power loss never leaves a record naming a folder that is not
// whole; a flush that fails fails the install with the system's text.
// `descriptor` and `package_id` must keep the naming rules.
Result<std::string> install_downloaded_package(InstallProgressSink& progress,
                                               const std::filesystem::path& data_dir,
                                               const std::string& package_id,
                                               const PackageDescriptor& descriptor,
                                               const std::filesystem::path& download_file);

}  // namespace velmora
