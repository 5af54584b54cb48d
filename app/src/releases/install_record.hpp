#pragma once

// The install record: one small file per installed package ("<id>.json") that
// says which package folder of the package is current. Written only after the
// folder is in place, so a record never names an unfinished install.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/result.hpp"

namespace velmora {

struct InstallRecord {
  std::string folder;   // the package folder's own name, no path
  std::string version;  // the descriptor's version, exactly as the catalog gives it
};

// {"folder":"…","version":"…"}: compact, keys in sorted order, no line break.
std::string install_record_text(const InstallRecord& record);

// Writes the text to "<id>.json.tmp" (created or truncated) and flushes it to
// disk, then moves it over "<id>.json" in one step and flushes the data
// folder. Fails with the operating system's error text; an id that breaks
// the package-id rule is refused as "Pacote inválido.".
Status write_install_record(const std::filesystem::path& data_dir, std::string_view package_id,
                            const InstallRecord& record);

// True when `name` is one plain file or folder name: not empty, not "." or
// "..", and holding neither "/" nor "\\".
bool is_plain_folder_name(std::string_view name);

// Readers take the record as absent when it is missing, unreadable, not UTF-8,
// not JSON, not an object, or lacks a member they need as a string. A "folder"
// that is not a plain name also makes the record absent, so that what a record
// names always lies directly in the package's home folder. Extra members are
// ignored.
std::optional<InstallRecord> parse_install_record(std::string_view text);
std::optional<InstallRecord> read_install_record(const std::filesystem::path& data_dir,
                                                 std::string_view package_id);
// For readers that need only "folder" (the game runner location).
std::optional<std::string> read_install_record_folder(const std::filesystem::path& data_dir,
                                                      std::string_view package_id);

}  // namespace velmora
