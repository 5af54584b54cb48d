#pragma once

// An asset table made in the test from plain files, compressed the way the
// build step does it.

#include <brotli/encode.h>

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "platform/webview/asset_table.hpp"

namespace velmora::host::testing {

inline std::vector<std::uint8_t> brotli(const std::string& plain) {
  std::size_t size = BrotliEncoderMaxCompressedSize(plain.size()) + 16;
  std::vector<std::uint8_t> out(size);
  BrotliEncoderCompress(11, 22, BROTLI_MODE_GENERIC, plain.size(),
                        reinterpret_cast<const std::uint8_t*>(plain.data()), &size, out.data());
  out.resize(size);
  return out;
}

struct TestTable {
  struct Row {
    std::string key;
    std::vector<std::uint8_t> stream;
  };
  std::deque<Row> rows;  // stable addresses for the entries
  std::vector<AssetEntry> entries;

  // Rows must be added in key order, as the build step sorts them.
  TestTable& add(std::string key, const std::string& plain) {
    return add_stream(std::move(key), brotli(plain));
  }
  TestTable& add_stream(std::string key, std::vector<std::uint8_t> stream) {
    rows.push_back({std::move(key), std::move(stream)});
    entries.push_back({rows.back().key, rows.back().stream.data(), rows.back().stream.size()});
    return *this;
  }
  AssetTable table() const { return AssetTable(entries, {}); }
};

}  // namespace velmora::host::testing
