#pragma once

// Data folders, archives and event sinks for the installer tests. Every
// archive is made inside the test's own temporary folder, and every test ends
// with nothing beside the data folder there.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/event_sink.hpp"
#include "releases/manifest.hpp"
#include "support/recording_sink.hpp"
#include "support/temporary_folder.hpp"

namespace velmora::install_test {

namespace fs = std::filesystem;

inline void write_bytes(const fs::path& file, std::string_view bytes) {
  fs::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string read_bytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Every path below `root`, relative and "/"-joined, folders ending in "/".
inline std::set<std::string> tree_of(const fs::path& root) {
  std::set<std::string> paths;
  std::error_code error;
  if (!fs::exists(root, error)) return paths;
  for (auto it = fs::recursive_directory_iterator(root, error);
       !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
    std::string relative = fs::relative(it->path(), root).generic_string();
    if (it->is_directory() && !it->is_symlink()) relative += '/';
    paths.insert(relative);
  }
  return paths;
}

inline std::string package_json(std::string_view version) {
  return nlohmann::json{{"name", "game"}, {"main", "desktop.mjs"}, {"version", version}}.dump();
}

// The files of a sound game package of `version`.
inline std::map<std::string, std::string> game_files(std::string_view version) {
  return {{"desktop.mjs", "export const version = '" + std::string(version) + "';\n"},
          {"package.json", package_json(version)},
          {"assets/cover.txt", std::string(5000, 'c')}};
}

// An archive made by Info-ZIP's zip from `files`, with `options` such as
// "-0", "-fz", "-P secret" or "-Z bzip2". The input files are made under
// `scratch` and removed again.
std::string zip_with_tool(const fs::path& scratch, const std::map<std::string, std::string>& files,
                          const std::string& options = "");

// A 64-character lower-case hex text beginning with `prefix`.
inline std::string sha_with_prefix(std::string_view prefix) {
  std::string sha(prefix);
  while (sha.size() < 64) sha += 'e';
  return sha;
}

inline PackageDescriptor descriptor_for(std::string version, std::string sha256,
                                        std::uint64_t size) {
  PackageDescriptor descriptor;
  descriptor.version = std::move(version);
  descriptor.sha256 = std::move(sha256);
  descriptor.size = size;
  descriptor.parts.push_back(PackagePart{"/p/0", size, descriptor.sha256});
  return descriptor;
}

// Every test ends with nothing beside the data folder in its own folder.
inline void expect_nothing_beside_the_data_folder(const fs::path& folder) {
  std::set<std::string> top;
  for (const auto& entry : fs::directory_iterator(folder)) {
    top.insert(entry.path().filename().string());
  }
  EXPECT_TRUE(top.empty() || top == std::set<std::string>{"data"})
      << "left beside the data folder: " << ::testing::PrintToString(top);
}

using testing::RecordingSink;
using testing::SentEvent;

// The payload texts of `events`, exactly as they were sent.
inline std::vector<std::string> payload_texts(const std::vector<SentEvent>& events) {
  std::vector<std::string> texts;
  for (const SentEvent& event : events) texts.push_back(event.payload);
  return texts;
}

}  // namespace velmora::install_test
