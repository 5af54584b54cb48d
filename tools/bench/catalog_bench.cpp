// Latency of the `catalog` command with all eleven games installed in a
// temporary data folder and a cached catalog listing every game: median and
// 99th percentile over many calls, from one thread and from several at once
// (the command holds both state locks while it reads the disk, so concurrent
// callers queue behind each other).
//
// Usage: catalog_bench [calls per thread] [threads]

#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "main/app_state.hpp"
#include "main/commands/catalog_command.hpp"
#include "releases/builtin_games.hpp"
#include "releases/install_record.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

void write_text(const fs::path& file, const std::string& text) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << text;
}

// Installs every built-in game the way the installer leaves it, and returns a
// catalog that lists each one (every third with a newer version).
velmora::Manifest install_all_games(const fs::path& data_dir) {
  velmora::Manifest catalog;
  catalog.serial = 1;
  catalog.launcher.version = "1.15.0";
  catalog.launcher.sha256 = std::string(64, 'a');
  int n = 0;
  for (const velmora::BuiltinGame& game : velmora::builtin_games()) {
    const std::string id(game.id);
    const std::string sha = std::string(12, "0123456789ab"[n % 12]) + std::string(52, 'c');
    const std::string version = "1." + std::to_string(n) + ".0";
    const std::string folder = version + "-" + sha.substr(0, 12);
    const fs::path package = data_dir / "games" / id / folder;
    fs::create_directories(package);
    write_text(package / "package.json",
               R"({"name":")" + id + R"(","main":"desktop.mjs","version":")" + version + R"("})");
    write_text(package / "desktop.mjs", "export {};\n");
    if (!velmora::write_install_record(data_dir, id, {folder, version})) {
      std::fprintf(stderr, "could not write the record of %s\n", id.c_str());
      std::exit(1);
    }
    velmora::PackageDescriptor latest;
    latest.version = (n % 3 == 0) ? "1." + std::to_string(n) + ".1" : version;
    latest.sha256 = sha;
    latest.size = 50'000'000 + static_cast<std::uint64_t>(n);
    catalog.games[id] = latest;
    ++n;
  }
  return catalog;
}

double micros(Clock::duration d) {
  return std::chrono::duration<double, std::micro>(d).count();
}

void report(const char* label, std::vector<Clock::duration> samples) {
  std::sort(samples.begin(), samples.end());
  const auto at = [&](double q) {
    std::size_t i = static_cast<std::size_t>(q * static_cast<double>(samples.size() - 1));
    return micros(samples[i]);
  };
  double total = 0;
  for (Clock::duration d : samples) total += micros(d);
  std::printf("%-28s calls %7zu  median %8.1f us  p99 %8.1f us  mean %8.1f us  max %8.1f us\n",
              label, samples.size(), at(0.5), at(0.99), total / static_cast<double>(samples.size()),
              micros(samples.back()));
}

std::vector<Clock::duration> run_calls(velmora::AppState& state, int calls) {
  std::vector<Clock::duration> samples;
  samples.reserve(static_cast<std::size_t>(calls));
  for (int i = 0; i < calls; ++i) {
    const Clock::time_point start = Clock::now();
    velmora::Result<nlohmann::ordered_json> answer = velmora::catalog_command(state);
    std::string text = answer->dump();  // the dispatcher serialises the answer too
    samples.push_back(Clock::now() - start);
    if (text.size() < 100) std::abort();
  }
  return samples;
}

}  // namespace

int main(int argc, char** argv) {
  const int calls = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5000;
  const int threads = argc > 2 ? std::max(1, std::atoi(argv[2])) : 4;

  std::string pattern = (fs::temp_directory_path() / "velmora-catalog-bench-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    std::perror("mkdtemp");
    return 1;
  }
  const fs::path data_dir = pattern;

  {
    velmora::AppState state(data_dir, install_all_games(data_dir));
    state.running_games->by_id["movask"] = 1234;

    run_calls(state, 200);  // warm the file-system caches
    report("catalog, 1 thread", run_calls(state, calls));

    std::vector<std::vector<Clock::duration>> per_thread(static_cast<std::size_t>(threads));
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
      workers.emplace_back(
          [&, t] { per_thread[static_cast<std::size_t>(t)] = run_calls(state, calls); });
    }
    for (std::thread& worker : workers) worker.join();
    std::vector<Clock::duration> all;
    for (const auto& samples : per_thread) all.insert(all.end(), samples.begin(), samples.end());
    const std::string label = "catalog, " + std::to_string(threads) + " threads at once";
    report(label.c_str(), std::move(all));
  }

  std::error_code ignored;
  fs::remove_all(data_dir, ignored);
  return 0;
}
