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

// --- durability ----------------------------------------------------------
// A rename makes a new version appear in one step, but only a flush makes the
// new bytes and the new name survive a power loss: the file is flushed before
// it is renamed into place, and the folder holding the name after.

// Writes the bytes as the file's whole content, as write_file does, and
// flushes them to disk before closing.
Status write_file_flushed(const std::filesystem::path& path, std::string_view contents);

// Replaces the file `path` with one holding `contents`, in one step: writes
// and flushes `temporary` (beside it, created or truncated), moves it over
// `path`, then flushes the folder, so that even after a power loss `path`
// holds the old content or the new one, whole. Failures: the write, the
// flush or the move (the temporary file may then be left behind).
Status replace_file(const std::filesystem::path& temporary, const std::filesystem::path& path,
                    std::string_view contents);

// Waits until the open file's data and size are on disk (fsync).
Status flush_fd(int fd);

// Starts writing the open file's changed pages to disk without waiting for
// them, so that a later flush has little left to wait for.
void start_writeback(int fd);

// Waits until the folder's own entries (the names in it) are on disk.
Status flush_folder(const std::filesystem::path& path);

// Flushes every regular file and every folder at or below `root` (folders
// after what they hold); symbolic links are neither followed nor flushed.
// Goes on past a failure and reports the first.
Status flush_tree(const std::filesystem::path& root);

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
