#include "platform/webview/asset_table.hpp"

#include <brotli/decode.h>

#include <algorithm>

namespace velmora::host {

// The generated table is sorted by key byte-wise, so an exact match is a
// binary search.
const AssetEntry* AssetTable::find(std::string_view key) const {
  auto it =
      std::lower_bound(entries_.begin(), entries_.end(), key,
                       [](const AssetEntry& entry, std::string_view k) { return entry.key < k; });
  if (it == entries_.end() || it->key != key) return nullptr;
  return &*it;
}

std::optional<std::vector<std::uint8_t>> AssetTable::get(std::string_view key) const {
  const AssetEntry* entry = find(key);
  if (!entry) return std::nullopt;

  BrotliDecoderState* decoder = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
  if (!decoder) return std::nullopt;

  std::vector<std::uint8_t> out;
  out.reserve(entry->size);
  const std::uint8_t* next_in = entry->data;
  std::size_t available_in = entry->size;
  BrotliDecoderResult result = BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT;
  while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
    std::size_t used = out.size();
    out.resize(std::max<std::size_t>(out.capacity(), used + 4096));
    std::size_t available_out = out.size() - used;
    std::uint8_t* next_out = out.data() + used;
    result = BrotliDecoderDecompressStream(decoder, &available_in, &next_in, &available_out,
                                           &next_out, nullptr);
    out.resize(out.size() - available_out);
    if (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) out.reserve(out.size() * 2);
  }
  BrotliDecoderDestroyInstance(decoder);
  // A truncated stream asks for more input that will never come; bytes left
  // after the end of the stream mean the row is not one complete stream.
  if (result != BROTLI_DECODER_RESULT_SUCCESS || available_in != 0) return std::nullopt;
  return out;
}

std::vector<CspHash> AssetTable::csp_hashes(std::string_view /*page_key*/) const {
  // No page carries hashes of its own inline scripts or styles.
  return {script_hashes_.begin(), script_hashes_.end()};
}

}  // namespace velmora::host
