// Build step: compresses every file of the front-end folder with Brotli and
// writes the constant asset table that the executable carries.
//
//   embed_assets <front-end folder> <output .cpp> <output .bin>
//
// The compressed streams go into one binary file that the generated source
// pulls in with the assembler's .incbin: the front end holds tens of
// megabytes of pictures, far too much to compile as array literals.

#include <brotli/encode.h>
#include <openssl/evp.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Quality 5, measured with tools/bench/page/library_view_bench.py: the host
// decompresses everything the library view asks for in about 1.6 ms, against
// 12 ms at quality 11, and the table is only 0.13% larger (9 KB of 7.3 MB; the
// pictures hardly compress at any quality).
constexpr int kQuality = 5;
constexpr int kWindowBits = 22;

struct Asset {
  std::string key;  // "/" + path relative to the folder, "/" between components
  std::vector<std::uint8_t> plain;
  std::vector<std::uint8_t> compressed;
  std::size_t offset = 0;  // where its stream starts in the binary file
};

std::optional<std::vector<std::uint8_t>> read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                  std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  return bytes;
}

std::optional<std::vector<std::uint8_t>> compress(const std::vector<std::uint8_t>& plain) {
  std::size_t size = BrotliEncoderMaxCompressedSize(plain.size());
  if (size == 0) size = 16;  // the empty input still needs its one-byte stream
  std::vector<std::uint8_t> out(size);
  if (!BrotliEncoderCompress(kQuality, kWindowBits, BROTLI_MODE_GENERIC, plain.size(), plain.data(),
                             &size, out.data()))
    return std::nullopt;
  out.resize(size);
  return out;
}

// "'sha256-" + base64(SHA-256 of the text with CR LF turned into LF) + "'".
std::string script_hash(const std::vector<std::uint8_t>& text) {
  std::vector<std::uint8_t> normalised;
  normalised.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    normalised.push_back(text[i]);
  }
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int digest_size = 0;
  EVP_Digest(normalised.data(), normalised.size(), digest, &digest_size, EVP_sha256(), nullptr);
  unsigned char encoded[4 * ((EVP_MAX_MD_SIZE + 2) / 3) + 1];
  int length = EVP_EncodeBlock(encoded, digest, static_cast<int>(digest_size));
  return "'sha256-" + std::string(reinterpret_cast<char*>(encoded), length) + "'";
}

// A C++ string literal holding exactly these bytes.
std::string quoted(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c >= 0x7f) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\%03o", c);
      out += escape;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

bool write_text(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  return static_cast<bool>(out.flush());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: embed_assets <front-end folder> <output.cpp> <output.bin>\n");
    return 2;
  }
  const fs::path root = argv[1];
  const fs::path out_cpp = argv[2];
  const fs::path out_bin = argv[3];

  std::vector<Asset> assets;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
    if (!it->is_regular_file()) continue;
    Asset asset;
    asset.key = "/" + it->path().lexically_relative(root).generic_string();
    auto plain = read_file(it->path());
    if (!plain) {
      std::fprintf(stderr, "embed_assets: cannot read %s\n", it->path().c_str());
      return 1;
    }
    asset.plain = std::move(*plain);
    assets.push_back(std::move(asset));
  }
  if (ec) {
    std::fprintf(stderr, "embed_assets: cannot list %s: %s\n", root.c_str(), ec.message().c_str());
    return 1;
  }
  // Sorted byte-wise: the table is searched by binary search on the key.
  std::sort(assets.begin(), assets.end(),
            [](const Asset& a, const Asset& b) { return a.key < b.key; });

  // Brotli takes its time over the megabytes of pictures even at this
  // quality: the files are compressed side by side.
  std::atomic<std::size_t> next{0};
  std::atomic<bool> failed{false};
  auto worker = [&] {
    for (std::size_t i = next++; i < assets.size(); i = next++) {
      auto compressed = compress(assets[i].plain);
      if (!compressed) {
        std::fprintf(stderr, "embed_assets: cannot compress %s\n", assets[i].key.c_str());
        failed = true;
        return;
      }
      assets[i].compressed = std::move(*compressed);
    }
  };
  std::vector<std::thread> workers;
  unsigned count = std::clamp(std::thread::hardware_concurrency(), 1u, 16u);
  for (unsigned i = 0; i < count; ++i) workers.emplace_back(worker);
  for (auto& thread : workers) thread.join();
  if (failed) return 1;

  std::string blob;
  for (auto& asset : assets) {
    asset.offset = blob.size();
    blob.append(asset.compressed.begin(), asset.compressed.end());
  }
  if (blob.empty()) blob.push_back('\0');  // keeps the symbol a real object
  if (!write_text(out_bin, blob)) {
    std::fprintf(stderr, "embed_assets: cannot write %s\n", out_bin.c_str());
    return 1;
  }

  std::vector<std::string> hashes;
  for (const char* script : {"/renderer.js", "/bridge.js"}) {
    auto it =
        std::find_if(assets.begin(), assets.end(), [&](const Asset& a) { return a.key == script; });
    if (it != assets.end()) hashes.push_back(script_hash(it->plain));
  }

  std::string bin_path = fs::absolute(out_bin).string();
  std::ostringstream cpp;
  cpp << "// Generated by tools/embed_assets from the front-end folder. Do not edit.\n"
      << "#include <cstdint>\n\n#include \"platform/webview/asset_table.hpp\"\n\n"
      << "extern \"C\" __attribute__((visibility(\"hidden\"))) const std::uint8_t "
         "velmora_embedded_asset_data[];\n"
      << "__asm__(\".pushsection .rodata.velmora_assets,\\\"a\\\",@progbits\\n\"\n"
      << "        \".balign 16\\n\"\n"
      << "        \".hidden velmora_embedded_asset_data\\n\"\n"
      << "        \".type velmora_embedded_asset_data, @object\\n\"\n"
      << "        \"velmora_embedded_asset_data:\\n\"\n"
      << "        \".incbin \\\"\" " << quoted(bin_path) << " \"\\\"\\n\"\n"
      << "        \".size velmora_embedded_asset_data, " << blob.size() << "\\n\"\n"
      << "        \".popsection\\n\");\n\n"
      << "namespace velmora::host {\nnamespace {\n\n"
      << "// Sorted by key (byte-wise), for the binary search of AssetTable.\n"
      << "const AssetEntry kEntries[] = {\n";
  for (const auto& asset : assets)
    cpp << "    {" << quoted(asset.key) << ", velmora_embedded_asset_data + " << asset.offset
        << ", " << asset.compressed.size() << "},  // " << asset.plain.size() << " bytes\n";
  if (assets.empty()) cpp << "    {\"\", velmora_embedded_asset_data, 0},\n";
  cpp << "};\n\n// renderer.js, then bridge.js.\nconst CspHash kScriptHashes[] = {\n";
  for (const auto& hash : hashes) cpp << "    {\"script\", " << quoted(hash) << "},\n";
  if (hashes.empty()) cpp << "    {\"\", \"\"},\n";
  cpp << "};\n\n}  // namespace\n\nAssetTable embedded_assets() {\n"
      << "  return AssetTable(std::span<const AssetEntry>(kEntries, " << assets.size() << "),\n"
      << "                    std::span<const CspHash>(kScriptHashes, " << hashes.size()
      << "));\n}\n\n}  // namespace velmora::host\n";
  if (!write_text(out_cpp, cpp.str())) {
    std::fprintf(stderr, "embed_assets: cannot write %s\n", out_cpp.c_str());
    return 1;
  }
  return 0;
}
