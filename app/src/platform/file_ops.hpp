#pragma once

// File-system operations whose failures carry the operating system's error
// text ("No such file or directory (os error 2)"). None of them follows a
// symbolic link found inside a folder.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.hpp"

namespace velmora {

// The whole content of a file, as bytes.
Result<std::string> read_file(const std::filesystem::path& path);

// Writes the bytes as the file's whole content, creating it or truncating it
// in place (no temporary file).
Status write_file(const std::filesystem::path& path, std::string_view contents);

// Writes all of `data` to the open descriptor, going on after short writes
// and interruptions.
Status write_all(int fd, std::string_view data);

// Moves a file or folder to a new name; an existing file there is replaced in
// one step.
Status rename_over(const std::filesystem::path& from, const std::filesystem::path& to);

// Deletes one file (or symbolic link); a folder is refused.
Status remove_file(const std::filesystem::path& path);

// Deletes a folder with everything in it, or a single file. A symbolic link,
// at the top or anywhere below, is removed itself; its target is left alone.
// A missing path is a failure. Deletion goes on past an entry that cannot be
// removed, and the first failure is reported.
Status remove_tree(const std::filesystem::path& path);

// Creates the folder and every missing parent; an existing folder is fine.
Status create_dirs(const std::filesystem::path& path);

struct DirEntry {
  std::string name;
  std::uint64_t size = 0;   // the entry's own size (a link's, not its target's); 0 for folders
  bool is_dir = false;      // a real folder, not a link to one
  bool is_symlink = false;  // a symbolic link, whatever it points to
};

// The entries of a folder (without "." and ".."), in the order the system
// lists them, each as the entry itself (never followed). An entry that
// vanishes while listed is left out; a listing that fails after its first
// entries gives those it had.
Result<std::vector<DirEntry>> list_dir(const std::filesystem::path& path);

}  // namespace velmora
