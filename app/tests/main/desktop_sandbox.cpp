#include "desktop_sandbox.hpp"

#include <glib.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace velmora::testing {
namespace {

DesktopSandbox* g_sandbox = nullptr;
std::atomic<int> g_folder_count{0};

void write_text(const std::filesystem::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  if (!out.flush()) throw std::runtime_error("cannot write " + path.string());
}

void set_variable(const char* name, const std::string& value) {
  if (::setenv(name, value.c_str(), 1) != 0) throw std::runtime_error(name);
}

}  // namespace

void DesktopSandbox::SetUp() {
  // Once per process, also under --gtest_repeat: GLib would keep the first
  // sandbox's folders whatever a second one set.
  if (root_) return;
  root_ = std::make_unique<TemporaryFolder>();
  const std::filesystem::path& root = root_->path();
  for (const char* folder :
       {"home", "config", "data/applications", "system", "cache", "tmp", "work"})
    std::filesystem::create_directories(root / folder);
  // Some tests walk their own temporary folders as an unprivileged user (root
  // ignores folder rights), so that user must be able to pass through to them.
  for (const std::filesystem::path& folder : {root, root / "tmp"})
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all |
                                             std::filesystem::perms::group_exec |
                                             std::filesystem::perms::others_exec);

  // Content types still come from the system's MIME database, but no program
  // of the system's is visible: XDG_DATA_DIRS holds nothing else.
  std::error_code ignored;
  if (std::filesystem::is_directory("/usr/share/mime"))
    std::filesystem::create_directory_symlink("/usr/share/mime", root / "system" / "mime", ignored);

  if (viewer_ == Viewer::recording) {
    const std::filesystem::path script = root / "viewer";
    write_text(script,
               "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + (root / "opened.log").string() + "'\n");
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    write_text(root / "data" / "applications" / "velmora-test-viewer.desktop",
               "[Desktop Entry]\nType=Application\nName=Test viewer\nNoDisplay=true\n"
               "Exec=\"" +
                   script.string() +
                   "\" %f\n"
                   "MimeType=text/plain;application/pdf;application/octet-stream;\n");
    write_text(root / "config" / "mimeapps.list",
               "[Default Applications]\ntext/plain=velmora-test-viewer.desktop\n"
               "application/pdf=velmora-test-viewer.desktop\n");
  }

  set_variable("HOME", (root / "home").string());
  set_variable("XDG_CONFIG_HOME", (root / "config").string());
  set_variable("XDG_DATA_HOME", (root / "data").string());
  set_variable("XDG_DATA_DIRS", (root / "system").string());
  set_variable("XDG_CACHE_HOME", (root / "cache").string());
  set_variable("TMPDIR", (root / "tmp").string());
  // No session bus: GIO then starts the program itself instead of asking one.
  set_variable("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (root / "no-bus").string());
  ::unsetenv("XDG_CURRENT_DESKTOP");

  // GLib keeps the first answer for the whole process: ask now, before any
  // test changes HOME or XDG_CONFIG_HOME for the launcher's own folder rules.
  (void)g_get_home_dir();
  (void)g_get_user_config_dir();
  (void)g_get_user_data_dir();
  (void)g_get_system_data_dirs();
}

std::filesystem::path DesktopSandbox::home() const {
  return root_->path() / "home";
}

std::filesystem::path DesktopSandbox::new_folder(const std::string& name) const {
  std::filesystem::path folder =
      root_->path() / "work" / (name + "-" + std::to_string(++g_folder_count));
  std::filesystem::create_directories(folder);
  return folder;
}

std::vector<std::filesystem::path> DesktopSandbox::opened_below(
    const std::filesystem::path& folder) const {
  std::vector<std::filesystem::path> files;
  std::ifstream log(root_->path() / "opened.log");
  for (std::string line; std::getline(log, line);) {
    std::filesystem::path file(line);
    auto [end, ignored] = std::mismatch(folder.begin(), folder.end(), file.begin(), file.end());
    if (end == folder.end()) files.push_back(std::move(file));
  }
  return files;
}

std::vector<std::filesystem::path> DesktopSandbox::wait_for_opened_below(
    const std::filesystem::path& folder, std::size_t count,
    std::chrono::milliseconds timeout) const {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  std::vector<std::filesystem::path> files = opened_below(folder);
  while (files.size() < count && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    files = opened_below(folder);
  }
  return files;
}

DesktopSandbox& desktop_sandbox() {
  if (g_sandbox == nullptr) throw std::logic_error("no desktop sandbox registered");
  return *g_sandbox;
}

DesktopSandbox* register_desktop_sandbox(DesktopSandbox::Viewer viewer) {
  g_sandbox = new DesktopSandbox(viewer);
  ::testing::AddGlobalTestEnvironment(g_sandbox);  // owned by GoogleTest from here on
  return g_sandbox;
}

}  // namespace velmora::testing
