#pragma once

// What the host is told about the application: identity, its one window,
// the embedded assets, the icon, the page's permissions and the scripts it
// places on the page before any page script runs.

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/webview/asset_table.hpp"

namespace velmora::host {

struct WindowConfig {
  std::string label = "main";
  std::string url = "index.html";
  std::string title;
  int width = 800;
  int height = 600;
  std::optional<int> min_width;
  std::optional<int> min_height;
  bool resizable = true;
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  bool decorations = true;
  bool visible = true;
  bool focus = true;
  bool zoom_hotkeys_enabled = false;
  bool drag_drop_enabled = true;
};

struct Identity {
  std::string product_name;
  std::string version;
  std::string identifier;
};

struct PackageInfo {
  std::string name;
  unsigned major = 0, minor = 0, patch = 0;
  std::string authors;
  std::string description;
  std::string package_name;
};

// An RGBA image, top row first.
struct Icon {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;
};

// Built-in host operations the page may call, by name ("event:listen", …).
struct Permissions {
  std::string window_label;
  bool local_content_only = true;
  std::set<std::string> allowed;
};

struct AppContext {
  Identity identity;
  std::vector<WindowConfig> windows;
  AssetTable assets;
  std::optional<Icon> default_icon;
  PackageInfo package;
  Permissions permissions;
  std::vector<std::string> global_scripts;
};

}  // namespace velmora::host
