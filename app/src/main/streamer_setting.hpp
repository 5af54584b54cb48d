#pragma once

// The streamer's user name, kept in "streamer.json" in the data folder. There
// is no copy in memory: every reader reads the file anew, so a saved name
// reaches the next game start without anyone being told.

#include <filesystem>
#include <string>
#include <string_view>

#include "platform/result.hpp"

namespace velmora {

// "streamer.json" in the data folder.
std::filesystem::path streamer_file(const std::filesystem::path& data_dir);

// The saved name exactly as stored, or the empty text when there is no usable
// one: no file, a file that cannot be read, bytes that are not UTF-8, a
// byte-order mark, text that is not one JSON value, or a value that is not an
// object with "username" as a string. Never fails; blocking read.
std::string read_streamer_username(const std::filesystem::path& data_dir);

// What the user typed, cleaned: every character with the Unicode White_Space
// property trimmed at both ends, then every leading "@" removed. Nothing else
// changes: blanks after the removed signs, and an "@" further in, stay.
std::string clean_streamer_username(std::string_view typed);

// {"username":"…"}: compact, characters beyond ASCII as themselves.
std::string streamer_file_text(std::string_view username);

// Creates the data folder when missing and saves the name, replacing the file
// in one step. Fails with the operating system's error text; after a failure
// the previous file is untouched.
Status write_streamer_username(const std::filesystem::path& data_dir, std::string_view username);

}  // namespace velmora
