#include "published_release.hpp"

#include <mutex>

#include "install/install_support.hpp"
#include "platform/sha256.hpp"

namespace velmora::runner_test {

namespace {

nlohmann::json descriptor_json(const PackageDescriptor& descriptor) {
  nlohmann::json parts = nlohmann::json::array();
  for (const PackagePart& part : descriptor.parts) {
    parts.push_back({{"path", part.path}, {"size", part.size}, {"sha256", part.sha256}});
  }
  return {{"version", descriptor.version},
          {"size", descriptor.size},
          {"sha256", descriptor.sha256},
          {"parts", parts}};
}

}  // namespace

std::string catalog_text(const Manifest& manifest) {
  nlohmann::json games = nlohmann::json::object();
  for (const auto& [id, descriptor] : manifest.games) games[id] = descriptor_json(descriptor);
  return nlohmann::json{{"serial", manifest.serial},
                        {"launcher", descriptor_json(manifest.launcher)},
                        {"games", games}}
      .dump();
}

PublishedRelease::PublishedRelease() {
  *host.release = service.config(key.public_key_setting());
  host.app = sink;
}

namespace {

PackageDescriptor publish(const testing::ReleaseService& service, const std::string& id,
                          const std::string& version, const std::string& bytes, std::size_t parts) {
  PackageDescriptor descriptor;
  descriptor.version = version;
  descriptor.size = bytes.size();
  descriptor.sha256 = sha256_hex(bytes).value();
  const std::size_t part_size = (bytes.size() + parts - 1) / parts;
  for (std::size_t i = 0; i < parts; ++i) {
    std::string part = bytes.substr(std::min(bytes.size(), i * part_size), part_size);
    std::string path = "/packages/" + id + "/" + version + "/part-" + std::to_string(i);
    install_test::write_bytes(service.root() / path.substr(1), part);
    descriptor.parts.push_back(PackagePart{path, part.size(), sha256_hex(part).value()});
  }
  return descriptor;
}

}  // namespace

PackageDescriptor PublishedRelease::publish_game(const std::string& id, const std::string& version,
                                                 std::size_t parts) {
  std::string bytes = install_test::zip_with_tool(temp.path(), install_test::game_files(version));
  return publish(service, id, version, bytes, parts);
}

PackageDescriptor PublishedRelease::publish_package(
    const std::string& id, const std::string& version,
    const std::map<std::string, std::string>& files) {
  return publish(service, id, version, install_test::zip_with_tool(temp.path(), files), 1);
}

PackageDescriptor PublishedRelease::publish_runner(const std::string& version, std::size_t parts) {
  std::string bytes = install_test::zip_with_tool(
      temp.path(), {{kRunnerExe, "#!/bin/sh\necho runner " + version + "\n"}});
  return publish(service, "launcher", version, bytes, parts);
}

void PublishedRelease::serve(const Manifest& manifest) {
  service.serve_manifest(key.envelope_json(catalog_text(manifest)));
}

Manifest PublishedRelease::catalog(std::uint64_t serial, const PackageDescriptor& runner,
                                   std::map<std::string, PackageDescriptor> games) {
  Manifest manifest;
  manifest.serial = serial;
  manifest.launcher = runner;
  for (auto& [id, descriptor] : games) manifest.games[id] = std::move(descriptor);
  return manifest;
}

void PublishedRelease::cache(const Manifest& manifest) {
  std::lock_guard lock(host.state->cached_manifest->mutex);
  host.state->cached_manifest->value = manifest;
}

std::optional<std::uint64_t> PublishedRelease::cached_serial() const {
  std::lock_guard lock(host.state->cached_manifest->mutex);
  if (!host.state->cached_manifest->value) return std::nullopt;
  return host.state->cached_manifest->value->serial;
}

std::optional<std::string> PublishedRelease::cached_runner_version() const {
  std::lock_guard lock(host.state->cached_manifest->mutex);
  if (!host.state->cached_manifest->value) return std::nullopt;
  return host.state->cached_manifest->value->launcher.version;
}

fs::path PublishedRelease::preinstall_runner(const std::string& version) {
  const std::string folder = version + "-0123456789ab";
  const fs::path exe = data / "launcher" / folder / kRunnerExe;
  install_test::write_bytes(exe, "#!/bin/sh\necho installed\n");
  install_test::write_bytes(data / "launcher.json",
                            nlohmann::json{{"folder", folder}, {"version", version}}.dump());
  return exe;
}

std::size_t PublishedRelease::requests_of(const std::string& path_prefix) const {
  std::size_t count = 0;
  for (const std::string& line : requests()) {
    if (line.rfind("GET " + path_prefix, 0) == 0) ++count;
  }
  return count;
}

std::vector<std::string> PublishedRelease::event_outline() const {
  std::vector<std::string> outline;
  for (const testing::SentEvent& event : sink->events()) {
    std::string line = event.name;
    if (event.name == "download-progress") {
      nlohmann::json payload = event.json();
      line = payload["id"].get<std::string>() + " " + payload["phase"].get<std::string>();
    }
    if (outline.empty() || outline.back() != line || event.name != "download-progress") {
      outline.push_back(line);
    }
  }
  return outline;
}

testing::Answer PublishedRelease::invoke(const std::string& command, nlohmann::json arguments) {
  std::optional<testing::Answer> answer = host.invoke(command, std::move(arguments));
  if (!answer) return testing::Answer{false, "<unknown command>", 0};
  return *answer;
}

}  // namespace velmora::runner_test
