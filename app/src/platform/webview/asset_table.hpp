#pragma once

// The front end's files, Brotli-compressed into constant data at build time.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::host {

struct AssetEntry {
  std::string_view key;  // "/index.html", "/covers/zerlin.png", …
  const std::uint8_t* data;
  std::size_t size;
};

struct CspHash {
  std::string_view kind;   // "script"
  std::string_view value;  // "'sha256-…'"
};

class AssetTable {
 public:
  AssetTable(std::span<const AssetEntry> entries, std::span<const CspHash> script_hashes)
      : entries_(entries), script_hashes_(script_hashes) {}

  // The decompressed bytes of the asset with exactly this key; nothing when
  // absent or when its stream does not decode. Decompresses afresh each call.
  std::optional<std::vector<std::uint8_t>> get(std::string_view key) const;
  // The script hashes, then the page's own (none for any page).
  std::vector<CspHash> csp_hashes(std::string_view page_key) const;
  std::span<const AssetEntry> list() const { return entries_; }
  void setup() const {}

 private:
  const AssetEntry* find(std::string_view key) const;

  std::span<const AssetEntry> entries_;
  std::span<const CspHash> script_hashes_;
};

// The table compiled into this executable (generated at build time from src/).
AssetTable embedded_assets();

}  // namespace velmora::host
