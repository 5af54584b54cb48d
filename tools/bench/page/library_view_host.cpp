// The launcher's page on its own host, for the library view benchmark
// (library_view_bench.py): the front end is served from an asset table made
// one of several ways, so that one page load can be set beside another.
//
//   library_view_host --table embedded                 the table built into this program
//   library_view_host --table quality:N --front-end DIR  DIR's files at Brotli quality N
//   library_view_host --table stored --front-end DIR     DIR's files in uncompressed
//                                                        Brotli blocks: serving is a copy
//   ... --measure-only                                 prints the serving figures, opens
//                                                        no window
//
// Without arguments the choice comes from LIBRARY_VIEW_TABLE and
// LIBRARY_VIEW_FRONT_END.
//
// It first prints how long the host takes to decompress what the library view
// asks for (the page, its scripts and style sheet, the logo and the eleven
// covers), then runs the window. The page gets the eleven games only when the
// benchmark says so (bench_show_library), so that the covers of the cards are
// requested at a moment the benchmark knows.

#include <brotli/encode.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "config/app_context.hpp"
#include "main/launcher_update_state.hpp"
#include "platform/webview/host.hpp"
#include "releases/builtin_games.hpp"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using velmora::host::AssetEntry;
using velmora::host::AssetTable;
using velmora::host::Invocation;
using velmora::host::Responder;

std::vector<std::uint8_t> read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::uint8_t> brotli(const std::vector<std::uint8_t>& plain, int quality) {
  std::size_t size = BrotliEncoderMaxCompressedSize(plain.size()) + 16;
  std::vector<std::uint8_t> out(size);
  BrotliEncoderCompress(quality, 22, BROTLI_MODE_GENERIC, plain.size(), plain.data(), &size,
                        out.data());
  out.resize(size);
  return out;
}

// A Brotli stream (RFC 7932) of uncompressed meta-blocks only, written by hand
// because the encoder has no setting for it: decoding it is a plain copy, so
// the host serves these rows as it would serve the files themselves.
class BitWriter {
 public:
  void put(std::uint32_t value, int bits) {
    for (int i = 0; i < bits; ++i) {
      if (used_ == 0) out.push_back(0);
      out.back() |= static_cast<std::uint8_t>(((value >> i) & 1u) << used_);
      used_ = (used_ + 1) % 8;
    }
  }
  void align() { used_ = 0; }
  std::vector<std::uint8_t> out;

 private:
  int used_ = 0;
};

std::vector<std::uint8_t> stored_stream(const std::vector<std::uint8_t>& plain) {
  BitWriter w;
  w.put(0b1011, 4);  // window 22: a set bit, then 22 - 17 in three bits
  constexpr std::size_t kBlock = 1u << 20;
  for (std::size_t at = 0; at < plain.size(); at += kBlock) {
    std::size_t length = std::min(kBlock, plain.size() - at);
    // The fewest nibbles that hold the length: a top nibble of 0 is invalid.
    int nibbles = length - 1 < (1u << 16) ? 4 : 5;
    w.put(0, 1);  // ISLAST
    w.put(static_cast<std::uint32_t>(nibbles - 4), 2);
    w.put(static_cast<std::uint32_t>(length - 1), 4 * nibbles);
    w.put(1, 1);  // ISUNCOMPRESSED
    w.align();
    w.out.insert(w.out.end(), plain.begin() + static_cast<std::ptrdiff_t>(at),
                 plain.begin() + static_cast<std::ptrdiff_t>(at + length));
  }
  w.put(1, 1);  // ISLAST
  w.put(1, 1);  // ISLASTEMPTY
  return w.out;
}

// Rows made at run time; they live as long as the program.
struct MadeTable {
  std::deque<std::string> keys;
  std::deque<std::vector<std::uint8_t>> streams;
  std::vector<AssetEntry> entries;
};

AssetTable make_table(const fs::path& root, const std::string& kind, MadeTable& made) {
  std::vector<std::string> keys;
  for (const auto& entry : fs::recursive_directory_iterator(root))
    if (entry.is_regular_file())
      keys.push_back("/" + entry.path().lexically_relative(root).generic_string());
  std::sort(keys.begin(), keys.end());
  for (const std::string& key : keys) {
    std::vector<std::uint8_t> plain = read_file(root / key.substr(1));
    made.keys.push_back(key);
    if (kind == "stored")
      made.streams.push_back(stored_stream(plain));
    else
      made.streams.push_back(brotli(plain, std::stoi(kind.substr(std::strlen("quality:")))));
    made.entries.push_back(
        {made.keys.back(), made.streams.back().data(), made.streams.back().size()});
  }
  return AssetTable(made.entries, {});
}

std::vector<std::string> library_view_keys() {
  std::vector<std::string> keys = {"/index.html", "/bridge.js", "/renderer.js",
                                   "/style.css",  "/app.ico",   "/logo-velmora.png"};
  for (const auto& game : velmora::builtin_games())
    keys.push_back("/covers/" + std::string(game.id) + ".png");
  return keys;
}

void print_serving_figures(const AssetTable& table, const std::string& kind) {
  std::size_t compressed = 0, plain = 0;
  for (const std::string& key : library_view_keys()) {
    for (const AssetEntry& row : table.list())
      if (row.key == key) compressed += row.size;
    if (auto bytes = table.get(key)) plain += bytes->size();
  }
  std::vector<double> rounds;
  for (int round = 0; round < 7; ++round) {
    auto start = std::chrono::steady_clock::now();
    for (const std::string& key : library_view_keys()) (void)table.get(key);
    rounds.push_back(
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
            .count());
  }
  std::sort(rounds.begin(), rounds.end());
  std::printf(
      "serve %s: %zu assets, %.1f MB in the table for %.1f MB served, "
      "decompressing all of them once: median %.1f ms (min %.1f, max %.1f)\n",
      kind.c_str(), library_view_keys().size(), compressed / 1048576.0, plain / 1048576.0,
      rounds[rounds.size() / 2], rounds.front(), rounds.back());
  std::fflush(stdout);
}

json library() {
  json list = json::array();
  for (const auto& game : velmora::builtin_games())
    list.push_back({{"id", game.id},
                    {"name", game.title},
                    {"installed", false},
                    {"version", nullptr},
                    {"latestVersion", "1.0.0"},
                    {"running", false},
                    {"update", false},
                    {"size", 26214400},
                    {"storage", 0}});
  return list;
}

}  // namespace

int main(int argc, char** argv) {
  // WebKitWebDriver starts the program without arguments of the benchmark's
  // choosing; the choice then comes from the environment.
  const char* env_table = std::getenv("LIBRARY_VIEW_TABLE");
  const char* env_front_end = std::getenv("LIBRARY_VIEW_FRONT_END");
  std::string kind = env_table ? env_table : "embedded";
  fs::path front_end = env_front_end ? env_front_end : "";
  bool measure_only = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--table" && i + 1 < argc)
      kind = argv[++i];
    else if (arg == "--front-end" && i + 1 < argc)
      front_end = argv[++i];
    else if (arg == "--measure-only")
      measure_only = true;
    else {
      std::fprintf(stderr, "library_view_host: unknown argument %s\n", arg.c_str());
      return 2;
    }
  }
  if (kind != "embedded" && kind != "stored" && kind.rfind("quality:", 0) != 0) {
    std::fprintf(stderr, "library_view_host: --table embedded, stored or quality:N\n");
    return 2;
  }
  if (kind != "embedded" && front_end.empty()) {
    std::fprintf(stderr, "library_view_host: --table %s needs --front-end\n", kind.c_str());
    return 2;
  }

  static MadeTable made;
  AssetTable table =
      kind == "embedded" ? velmora::host::embedded_assets() : make_table(front_end, kind, made);
  print_serving_figures(table, kind);
  if (measure_only) return 0;

  struct Held {
    std::mutex mutex;
    std::unique_ptr<Responder> catalog;
    bool shown = false;
  };
  auto held = std::make_shared<Held>();
  auto builder = velmora::host::Builder()
                     .setup([](velmora::host::Application&) -> velmora::Status { return {}; })
                     .invoke_handler([held](Invocation& call) {
                       if (call.command == "launcher_update_state") {
                         call.responder->resolve(
                             velmora::to_json(velmora::initial_launcher_update_state()).dump());
                       } else if (call.command == "catalog") {
                         std::lock_guard lock(held->mutex);
                         if (held->shown)
                           call.responder->resolve(library().dump());
                         else
                           held->catalog = std::move(call.responder);
                       } else if (call.command == "bench_show_library") {
                         std::unique_ptr<Responder> first;
                         {
                           std::lock_guard lock(held->mutex);
                           held->shown = true;
                           first = std::move(held->catalog);
                         }
                         if (first) first->resolve(library().dump());
                         call.responder->resolve(json(first != nullptr).dump());
                       } else if (call.command == "get_streamer") {
                         call.responder->resolve("\"\"");
                       } else {
                         call.responder->reject("\"indispon\u00edvel no benchmark\"");
                       }
                       return true;
                     });
  auto app = builder.build(velmora::app_context(std::move(table)));
  if (!app) {
    std::fprintf(stderr, "library_view_host: %s\n", app.error().c_str());
    return 1;
  }
  app.value()->run();
}
