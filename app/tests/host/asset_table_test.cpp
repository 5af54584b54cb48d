/*
 * Checks the table of compressed files, both the one built into the program and small ones made in
 * the tests. For the embedded table, the front-end folder on disk is the reference: keys,
 * decompressed bytes and script hashes are worked out again from the files and compared. The
 * remaining tests fill a TestTable with chosen content or raw streams and look at what get returns
 * for exact keys, repeated calls and streams that do not decode.
 */
#include "platform/webview/asset_table.hpp"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "test_table.hpp"

namespace velmora::host {
namespace {

namespace fs = std::filesystem;
using testing::brotli;
using testing::TestTable;

// Binary mode keeps line ends as they are on disk, which the byte-for-byte comparison and the
// hashing need.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Works out the hash without the build step's code. A CR is dropped only when an LF follows, so
// "x\r\n" is hashed as "x\n" while a lone CR stays in.
std::string expected_hash(std::string text) {
  std::string lf;
  for (std::size_t i = 0; i < text.size(); ++i)
    if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) lf += text[i];
  unsigned char digest[32];
  EVP_Digest(lf.data(), lf.size(), digest, nullptr, EVP_sha256(), nullptr);
  // Base64 turns 32 bytes into 44 characters, and EVP_EncodeBlock adds a terminating zero, hence
  // 45.
  unsigned char b64[45];
  EVP_EncodeBlock(b64, digest, 32);
  return "'sha256-" + std::string(reinterpret_cast<char*>(b64)) + "'";
}

TEST(EmbeddedAssets, EveryFileOfTheFrontEndIsARowThatDecompressesToItByteForByte) {
  const fs::path root = VELMORA_FRONT_END_DIR;
  std::set<std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(root))
    if (entry.is_regular_file())
      files.insert("/" + entry.path().lexically_relative(root).generic_string());

  AssetTable table = embedded_assets();
  std::set<std::string> keys;
  for (const AssetEntry& row : table.list()) keys.insert(std::string(row.key));
  // Comparing the sets catches both a file without a row and a row whose file is gone.
  EXPECT_EQ(keys, files);

  for (const std::string& key : files) {
    auto bytes = table.get(key);
    ASSERT_TRUE(bytes) << key;
    // The leading "/" has to go: joining root with an absolute path would discard root.
    std::string plain = read_file(root / key.substr(1));
    EXPECT_EQ(bytes->size(), plain.size()) << key;
    // Compared inside EXPECT_TRUE, so a mismatch prints the key and not the contents of a picture.
    EXPECT_TRUE(std::string(bytes->begin(), bytes->end()) == plain) << key;
  }
}

TEST(EmbeddedAssets, RowsAreSortedForTheBinarySearch) {
  AssetTable table = embedded_assets();
  auto rows = table.list();
  EXPECT_TRUE(
      std::is_sorted(rows.begin(), rows.end(),
                     [](const AssetEntry& a, const AssetEntry& b) { return a.key < b.key; }));
}

TEST(EmbeddedAssets, EveryStreamDeclaresA22BitWindow) {
  // A stream opens with its window size: a set bit, then 22 - 17 = 5 in the
  // next three bits (RFC 7932, 9.1), so the low four bits read 0b1011.
  for (const AssetEntry& row : embedded_assets().list()) {
    // The first byte is read next, so an empty stream has to stop the test here.
    ASSERT_GT(row.size, 0u) << row.key;
    EXPECT_EQ(row.data[0] & 0x0f, 0x0b) << row.key;
  }
}

TEST(EmbeddedAssets, ScriptHashesNameRendererThenBridge) {
  const fs::path root = VELMORA_FRONT_END_DIR;
  std::vector<std::string> expected;
  for (const char* name : {"renderer.js", "bridge.js"})
    if (fs::exists(root / name)) expected.push_back(expected_hash(read_file(root / name)));

  std::vector<CspHash> hashes = embedded_assets().csp_hashes("/index.html");
  ASSERT_EQ(hashes.size(), expected.size());
  for (std::size_t i = 0; i < hashes.size(); ++i) {
    EXPECT_EQ(hashes[i].kind, "script");
    EXPECT_EQ(hashes[i].value, expected[i]);
    // The opening quote and "sha256-" take 8 characters, the base64 text 44 and the closing quote
    // 1, which makes 53.
    EXPECT_EQ(hashes[i].value.size(), 53u);
  }
}

TEST(AssetTable, LooksUpExactKeysOnly) {
  TestTable fixture;
  fixture.add("/covers/zerlin.png", "zerlin").add("/index.html", "<html>");
  AssetTable table = fixture.table();
  EXPECT_TRUE(table.get("/covers/zerlin.png"));
  // Each key is a near miss: letter case, a missing or an extra slash, a shortened extension.
  // Falling back to other keys is the work of serve_asset, not of the table.
  for (const char* key : {"/Covers/zerlin.png", "covers/zerlin.png", "/covers/zerlin.png/",
                          "/covers/zerlin.PNG", "/index.htm", "", "/"})
    EXPECT_FALSE(table.get(key)) << key;
}

TEST(AssetTable, EveryGetDecompressesAFreshBuffer) {
  TestTable fixture;
  std::string big(300000, 'x');
  for (std::size_t i = 0; i < big.size(); i += 7) big[i] = static_cast<char>('a' + i % 26);
  fixture.add("/big.txt", big).add("/empty.txt", "");
  AssetTable table = fixture.table();

  auto first = table.get("/big.txt");
  ASSERT_TRUE(first);
  EXPECT_EQ(std::string(first->begin(), first->end()), big);
  (*first)[0] = '!';
  auto second = table.get("/big.txt");
  ASSERT_TRUE(second);
  // The first buffer was changed just before, so the old byte here shows that get does not hand
  // out shared memory.
  EXPECT_EQ((*second)[0], big[0]);

  auto empty = table.get("/empty.txt");
  // An empty file is present with zero bytes, which must stay distinct from an absent key.
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->empty());
}

TEST(AssetTable, AStreamThatDoesNotDecodeCountsAsAbsent) {
  auto good = brotli(std::string(5000, 'v') + "velmora");
  auto truncated = std::vector<std::uint8_t>(good.begin(), good.begin() + good.size() / 2);
  // A complete stream followed by one more byte: decoding has to use up the whole row, not merely
  // reach the end of the stream.
  auto trailing = good;
  trailing.push_back(0x42);
  TestTable fixture;
  fixture.add_stream("/a-garbage.js", {0xff, 0xff, 0xff, 0xff, 0x00, 0x13})
      .add_stream("/b-truncated.js", truncated)
      .add_stream("/c-trailing.js", trailing)
      .add_stream("/d-good.js", good);
  AssetTable table = fixture.table();
  EXPECT_FALSE(table.get("/a-garbage.js"));
  EXPECT_FALSE(table.get("/b-truncated.js"));
  EXPECT_FALSE(table.get("/c-trailing.js"));
  EXPECT_TRUE(table.get("/d-good.js"));
}

}  // namespace
}  // namespace velmora::host
