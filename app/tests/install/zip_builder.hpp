#pragma once

// Archives built byte by byte, for the cases the zip tool will not make: names
// holding NUL or "\", unflagged code page 437 names, declared sizes that lie,
// wrong CRC-32 values, entries flagged as encrypted, links, and an archive that
// says it spans disks.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace velmora::install_test {

struct BuiltEntry {
  std::string name;       // the stored bytes
  std::string data;       // the entry's content, uncompressed
  bool deflated = false;  // stored as raw Deflate data instead of as it is
  bool utf8_flag = false;
  std::uint16_t more_flags = 0;                // further general-purpose bits (bit 0: encrypted)
  std::optional<std::uint64_t> declared_size;  // written instead of data.size()
  std::optional<std::uint32_t> crc;            // written instead of the data's CRC-32
  std::uint32_t external_attributes = 0;       // the Unix mode goes in the upper 16 bits
};

struct BuildOptions {
  bool zip64 = false;             // ZIP64 extra fields and end records
  std::uint16_t disk_number = 0;  // non-zero: the archive claims to span disks
};

std::string build_zip(const std::vector<BuiltEntry>& entries, const BuildOptions& options = {});

// A regular-file entry and a link entry (mode 0120777) whose data is its target.
BuiltEntry file_entry(std::string name, std::string data);
BuiltEntry link_entry(std::string name, std::string target);

}  // namespace velmora::install_test
