#pragma once

// Reading ZIP archives, over libzip: open an archive from a file, walk its
// entries by index, and stream each entry's data with its CRC-32 checked at
// the end. Only stored and Deflate entries are read; anything else is refused
// with libzip's own text.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/result.hpp"

typedef struct zip zip_t;
typedef struct zip_file zip_file_t;

namespace velmora {

// An archive file opened for reading, not yet read as ZIP.
class ZipFile {
 public:
  ZipFile(ZipFile&& other) noexcept;
  ZipFile& operator=(ZipFile&& other) noexcept;
  ZipFile(const ZipFile&) = delete;
  ZipFile& operator=(const ZipFile&) = delete;
  ~ZipFile();

  // Fails with the operating system's error text.
  static Result<ZipFile> open(const std::filesystem::path& path);

 private:
  explicit ZipFile(int fd) : fd_(fd) {}
  int fd_ = -1;
  friend class ZipArchive;
};

// What the archive's central directory says about one entry.
struct ZipEntryInfo {
  std::string raw_name;             // the name's bytes as stored, NUL bytes included
  bool utf8_flag = false;           // general-purpose bit 11: the name is UTF-8
  std::uint64_t declared_size = 0;  // the uncompressed size the archive declares
};

// The data of one entry, inflated as it is read.
class ZipEntryStream {
 public:
  struct State;

  ZipEntryStream(ZipEntryStream&& other) noexcept;
  ZipEntryStream& operator=(ZipEntryStream&& other) noexcept;
  ZipEntryStream(const ZipEntryStream&) = delete;
  ZipEntryStream& operator=(const ZipEntryStream&) = delete;
  ~ZipEntryStream();

  // Up to `capacity` bytes; 0 once the entry has ended and its CRC-32 and size
  // matched the archive's. Damaged data, a read error or a CRC-32 mismatch
  // fail with libzip's own text (the mismatch shows on the read that reaches
  // the end). Data beyond the declared uncompressed size is never returned:
  // the read that would pass it fails at once with the text of the size
  // check at the end ("Zip archive inconsistent").
  Result<std::size_t> read(char* buffer, std::size_t capacity);

 private:
  explicit ZipEntryStream(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
  friend class ZipArchive;
};

class ZipArchive {
 public:
  ZipArchive(ZipArchive&& other) noexcept;
  ZipArchive& operator=(ZipArchive&& other) noexcept;
  ZipArchive(const ZipArchive&) = delete;
  ZipArchive& operator=(const ZipArchive&) = delete;
  ~ZipArchive();

  // Reads the end-of-central-directory record, the ZIP64 records and the
  // central directory. Any failure (not a ZIP archive, a damaged directory,
  // an archive spread over several disks, a read error, a name flagged as
  // UTF-8 that is not) gives libzip's own text.
  static Result<ZipArchive> read(ZipFile file);

  std::uint64_t entry_count() const { return entries_.size(); }
  const ZipEntryInfo& entry(std::uint64_t index) const { return entries_[index]; }

  // Opens the entry's data. An encrypted entry, a compression method other
  // than stored and Deflate, or an unreadable local header fail with libzip's
  // own text.
  Result<ZipEntryStream> open_entry(std::uint64_t index);

 private:
  ZipArchive(zip_t* archive, std::vector<ZipEntryInfo> entries)
      : archive_(archive), entries_(std::move(entries)) {}
  zip_t* archive_ = nullptr;
  std::vector<ZipEntryInfo> entries_;
};

}  // namespace velmora
