/*
 * Builds ZIP archives in memory as byte strings, with each header field written by hand so that an
 * entry can declare a size, checksum or flags that disagree with its content. Entries are made
 * first, with Unix modes set for regular files or symbolic links, then serialised in the order
 * given. Local headers and data go straight to the output while the matching central records
 * gather in a second string, which is appended after the last entry and followed by the end
 * records.
 */
#include "zip_builder.hpp"

#include <zlib.h>

namespace velmora::install_test {

namespace {

// Writes the low byte first, as ZIP requires, whatever the host's byte order. Bits above 16 are
// dropped: 0x12345 becomes 45 23.
void put16(std::string& out, std::uint32_t value) {
  out += static_cast<char>(value & 0xFF);
  out += static_cast<char>((value >> 8) & 0xFF);
}
// Low half first, so the signature 0x04034b50 comes out as 50 4B 03 04, the familiar "PK" prefix.
void put32(std::string& out, std::uint32_t value) {
  put16(out, value & 0xFFFF);
  put16(out, value >> 16);
}
void put64(std::string& out, std::uint64_t value) {
  put32(out, static_cast<std::uint32_t>(value));
  put32(out, static_cast<std::uint32_t>(value >> 32));
}

std::uint32_t crc_of(const std::string& data) {
  return static_cast<std::uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
}

// Raw Deflate, as a ZIP entry holds it.
std::string deflate_raw(const std::string& data) {
  z_stream stream{};
  // Negative window bits make zlib omit its own header and trailer, which a ZIP entry must not
  // contain.
  if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) !=
      Z_OK) {
    return {};
  }
  // The buffer is sized for the worst case, so one Z_FINISH call can complete the stream; the
  // unused tail is cut off afterwards.
  std::string out(deflateBound(&stream, data.size()), '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  stream.avail_in = static_cast<uInt>(data.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

}  // namespace

BuiltEntry file_entry(std::string name, std::string data) {
  BuiltEntry entry;
  entry.name = std::move(name);
  entry.data = std::move(data);
  // The Unix mode sits in the upper 16 bits: 0100644 is 0x81A4, giving 0x81A40000.
  entry.external_attributes = 0100644u << 16;
  return entry;
}

BuiltEntry link_entry(std::string name, std::string target) {
  BuiltEntry entry;
  entry.name = std::move(name);
  // A symbolic link's content is its target path.
  entry.data = std::move(target);
  entry.external_attributes = 0120777u << 16;
  return entry;
}

// Names are neither checked nor deduplicated. With no entries and no zip64, the result is just the
// 22-byte end record.
std::string build_zip(const std::vector<BuiltEntry>& entries, const BuildOptions& options) {
  std::string out;
  std::string directory;
  for (const BuiltEntry& entry : entries) {
    // Must be read before the local header is appended, since the central record points at that
    // header's first byte.
    const std::uint64_t offset = out.size();
    const std::string stored = entry.deflated ? deflate_raw(entry.data) : entry.data;
    const std::uint16_t method = entry.deflated ? 8 : 0;
    // An override changes only the declared size; the compressed size stays the true length, so
    // later headers can still be located.
    const std::uint64_t size = entry.declared_size.value_or(entry.data.size());
    const std::uint64_t compressed = stored.size();
    // The checksum covers the uncompressed data, even for deflated entries.
    const std::uint32_t crc = entry.crc.value_or(crc_of(entry.data));
    const std::uint16_t flags = (entry.utf8_flag ? (1u << 11) : 0) | entry.more_flags;
    const std::uint16_t version = options.zip64 ? 45 : 20;

    std::string local_extra;
    if (options.zip64) {
      // The 16 counts two 8-byte sizes, uncompressed before compressed. The 32-bit fields are then
      // all ones, which sends readers here.
      put16(local_extra, 0x0001);
      put16(local_extra, 16);
      put64(local_extra, size);
      put64(local_extra, compressed);
    }
    put32(out, 0x04034b50);
    put16(out, version);
    put16(out, flags);
    put16(out, method);
    put16(out, 0);     // time
    put16(out, 0x21);  // date: 1980-01-01
    put32(out, crc);
    put32(out, options.zip64 ? 0xFFFFFFFF : static_cast<std::uint32_t>(compressed));
    put32(out, options.zip64 ? 0xFFFFFFFF : static_cast<std::uint32_t>(size));
    put16(out, static_cast<std::uint32_t>(entry.name.size()));
    put16(out, static_cast<std::uint32_t>(local_extra.size()));
    out += entry.name;
    out += local_extra;
    out += stored;

    std::string central_extra;
    if (options.zip64) {
      put16(central_extra, 0x0001);
      // 24 rather than 16, because the central record also carries the local header's offset.
      put16(central_extra, 24);
      put64(central_extra, size);
      put64(central_extra, compressed);
      put64(central_extra, offset);
    }
    put32(directory, 0x02014b50);
    put16(directory, 0x0300 | version);  // made by Unix
    put16(directory, version);
    put16(directory, flags);
    put16(directory, method);
    put16(directory, 0);
    put16(directory, 0x21);
    put32(directory, crc);
    put32(directory, options.zip64 ? 0xFFFFFFFF : static_cast<std::uint32_t>(compressed));
    put32(directory, options.zip64 ? 0xFFFFFFFF : static_cast<std::uint32_t>(size));
    put16(directory, static_cast<std::uint32_t>(entry.name.size()));
    put16(directory, static_cast<std::uint32_t>(central_extra.size()));
    put16(directory, 0);  // comment
    put16(directory, options.disk_number);
    put16(directory, 0);  // internal attributes
    put32(directory, entry.external_attributes);
    put32(directory, options.zip64 ? 0xFFFFFFFF : static_cast<std::uint32_t>(offset));
    directory += entry.name;
    directory += central_extra;
  }

  const std::uint64_t directory_offset = out.size();
  out += directory;
  if (options.zip64) {
    const std::uint64_t end64_offset = out.size();
    put32(out, 0x06064b50);
    // The record's length without its signature and this field: 2+2+4+4 plus four 8-byte values
    // makes 44.
    put64(out, 44);
    put16(out, 0x032D);
    put16(out, 45);
    put32(out, options.disk_number);
    put32(out, options.disk_number);
    put64(out, entries.size());
    put64(out, entries.size());
    put64(out, directory.size());
    put64(out, directory_offset);
    // The locator lets a reader working back from the end find the zip64 record.
    put32(out, 0x07064b50);
    put32(out, options.disk_number);
    put64(out, end64_offset);
    put32(out, options.disk_number + 1u);
  }
  put32(out, 0x06054b50);
  put16(out, options.zip64 ? 0xFFFF : options.disk_number);
  put16(out, options.zip64 ? 0xFFFF : options.disk_number);
  put16(out, options.zip64 ? 0xFFFF : static_cast<std::uint32_t>(entries.size()));
  put16(out, options.zip64 ? 0xFFFF : static_cast<std::uint32_t>(entries.size()));
  put32(out, options.zip64 ? 0xFFFFFFFF : static_cast<std::uint32_t>(directory.size()));
  put32(out, options.zip64 ? 0xFFFFFFFF : static_cast<std::uint32_t>(directory_offset));
  // Zero comment length, so the archive ends here.
  put16(out, 0);
  return out;
}

}  // namespace velmora::install_test
