// Unpack benchmark: a Deflate archive of about 1 GB in 2,000 entries, unpacked
// by the installer's unpack step and by its whole install half, beside
// `bsdtar -xf` and `unzip -q` on the same file. The install half leaves the
// package on disk (flushed) before it returns, so its fair anchor is
// `bsdtar -xf` followed by `sync`; the ratio is printed. Then the install half's peak
// memory beside the same process idle, and that of a whole install of a
// 300 MB package in 60 parts from the test release service. Prints figures;
// checks nothing about speed. Usage:
//   unpack_bench [--rounds N] [--entries N] [--entry-size BYTES] [--keep]

#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "platform/sha256.hpp"
#include "releases/install_package.hpp"
#include "releases/package_unpack_swap.hpp"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

[[noreturn]] void die(const std::string& message) {
  std::fprintf(stderr, "unpack_bench: %s\n", message.c_str());
  std::exit(1);
}

// Runs a program (searched in PATH) in `cwd` and waits; its exit status.
int run(const std::vector<std::string>& args, const fs::path& cwd = {}) {
  std::vector<char*> argv;
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
  pid_t pid = 0;
  int error = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) die("cannot start " + args[0] + ": " + std::strerror(error));
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

// Entry contents: half random bytes (like packed images and sounds), half
// text made of a small vocabulary, so that Deflate has real work both ways.
void make_sources(const fs::path& folder, int entries, std::size_t entry_size) {
  std::mt19937_64 random(20261219);
  std::vector<std::string> words;
  for (int i = 0; i < 3000; ++i) {
    std::string word;
    for (int n = 3 + static_cast<int>(random() % 7); n > 0; --n) {
      word += static_cast<char>('a' + random() % 26);
    }
    words.push_back(word + ' ');
  }
  std::string content;
  for (int i = 0; i < entries; ++i) {
    content.clear();
    while (content.size() < entry_size / 2) {
      std::uint64_t value = random();
      content.append(reinterpret_cast<const char*>(&value), sizeof value);
    }
    while (content.size() < entry_size) content += words[random() % words.size()];
    content.resize(entry_size);
    const fs::path file =
        folder / ("assets/" + std::to_string(i / 100)) / ("entry-" + std::to_string(i) + ".bin");
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary)
        .write(content.data(), static_cast<std::streamsize>(content.size()));
  }
  std::ofstream(folder / "desktop.mjs") << "export {};\n";
  std::ofstream(folder / "package.json")
      << R"({"name":"bench","main":"desktop.mjs","version":"1.0.0"})";
}

double seconds_of(const std::function<void()>& work) {
  const auto start = Clock::now();
  work();
  return std::chrono::duration<double>(Clock::now() - start).count();
}

long status_kib(const char* key) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(key, 0) == 0) return std::strtol(line.c_str() + std::strlen(key), nullptr, 10);
  }
  return -1;
}

std::string sha256_of(std::string_view bytes) {
  velmora::Result<std::string> hex = velmora::sha256_hex(bytes);
  if (!hex) die("SHA-256: " + hex.error());
  return *hex;
}

// Nobody watches a benchmark's progress.
velmora::NoInstallProgress no_progress;

std::string read_all(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The test release service serving `served`; it ends when its stdin closes.
struct Service {
  pid_t pid = -1;
  int stdin_fd = -1;
  std::string base_url;
};

Service start_service(const fs::path& served, const fs::path& state) {
  int to_child[2];
  int from_child[2];
  if (::pipe(to_child) != 0 || ::pipe(from_child) != 0) die("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, to_child[0], 0);
  posix_spawn_file_actions_adddup2(&actions, from_child[1], 1);
  posix_spawn_file_actions_addclose(&actions, to_child[1]);
  posix_spawn_file_actions_addclose(&actions, from_child[0]);
  const std::string script = VELMORA_RELEASE_SERVICE;
  std::vector<std::string> args = {"python3",
                                   script,
                                   "--root",
                                   served.string(),
                                   "--state",
                                   state.string(),
                                   "--exit-on-stdin-eof"};
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  Service service;
  if (posix_spawnp(&service.pid, "python3", &actions, nullptr, argv.data(), environ) != 0) {
    die("cannot start the release service");
  }
  posix_spawn_file_actions_destroy(&actions);
  ::close(to_child[0]);
  ::close(from_child[1]);
  service.stdin_fd = to_child[1];
  std::string line;
  char c = 0;
  while (::read(from_child[0], &c, 1) == 1 && c != '\n') line += c;
  ::close(from_child[0]);
  if (line.rfind("PORT ", 0) != 0) die("the release service did not start");
  service.base_url = "https://127.0.0.1:" + line.substr(5);
  return service;
}

void stop_service(Service& service) {
  ::close(service.stdin_fd);
  int status = 0;
  waitpid(service.pid, &status, 0);
}

// A whole install (download and install halves) of a package of at most
// 300 MB in 60 parts, in a child process measured idle and at its peak.
void measure_whole_install(const fs::path& root) {
  const fs::path sources = root / "whole-sources";
  const fs::path archive = root / "whole.zip";
  make_sources(sources, 560, 500'000);
  if (run({"zip", "-q", "-1", "-r", "-X", archive.string(), "."}, sources) != 0) die("zip failed");
  fs::remove_all(sources);
  std::string bytes = read_all(archive);
  fs::remove(archive);
  if (bytes.size() > 300'000'000) die("the whole-install package came out above 300 MB");

  const fs::path served = root / "served";
  velmora::PackageDescriptor descriptor;
  descriptor.version = "1.0.0";
  descriptor.size = bytes.size();
  descriptor.sha256 = sha256_of(bytes);
  const std::size_t parts = 60;
  const std::size_t part_size = (bytes.size() + parts - 1) / parts;
  for (std::size_t i = 0; i < parts; ++i) {
    std::string part = bytes.substr(std::min(bytes.size(), i * part_size), part_size);
    const std::string path = "/parts/part-" + std::to_string(i);
    fs::create_directories(served / "parts");
    std::ofstream(served / path.substr(1), std::ios::binary)
        .write(part.data(), static_cast<std::streamsize>(part.size()));
    descriptor.parts.push_back(velmora::PackagePart{path, part.size(), sha256_of(part)});
  }
  const double package_mib = static_cast<double>(bytes.size()) / (1024.0 * 1024.0);
  bytes.clear();
  bytes.shrink_to_fit();

  Service service = start_service(served, root / "service-state");
  const velmora::ReleaseConfig config{service.base_url, "",
                                      (root / "service-state/cert.pem").string()};
  std::fflush(stdout);
  pid_t child = fork();
  if (child == 0) {
    const long idle_rss = status_kib("VmRSS:");
    const fs::path data = root / "whole-data";
    double took = 0;
    velmora::Result<std::string> done = velmora::fail("not run");
    took = seconds_of(
        [&] { done = velmora::install_package(no_progress, config, data, "zerlin", descriptor); });
    const long peak = status_kib("VmHWM:");
    std::printf(
        "memory, whole install of %.1f MiB in %zu parts (Python test server, %.1f s): idle RSS %ld "
        "KiB; peak %ld KiB; %+.1f MiB over idle%s\n",
        package_mib, parts, took, idle_rss, peak, static_cast<double>(peak - idle_rss) / 1024.0,
        done ? "" : (" (install failed: " + done.error() + ")").c_str());
    std::fflush(stdout);
    _exit(done ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  stop_service(service);
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = 3;
  int entries = 2000;
  std::size_t entry_size = 500'000;
  bool keep = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--rounds" && i + 1 < argc)
      rounds = std::atoi(argv[++i]);
    else if (arg == "--entries" && i + 1 < argc)
      entries = std::atoi(argv[++i]);
    else if (arg == "--entry-size" && i + 1 < argc)
      entry_size = std::strtoull(argv[++i], nullptr, 10);
    else if (arg == "--keep")
      keep = true;
    else
      die("unknown argument " + arg);
  }

  std::string pattern = (fs::temp_directory_path() / "velmora-unpack-bench-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) die("cannot make a temporary folder");
  const fs::path root = pattern;
  const fs::path sources = root / "sources";
  const fs::path archive = root / "package.zip";

  std::printf("making %d entries of %zu bytes and zipping them (zip -1)...\n", entries, entry_size);
  std::fflush(stdout);
  make_sources(sources, entries, entry_size);
  if (run({"zip", "-q", "-1", "-r", "-X", archive.string(), "."}, sources) != 0) die("zip failed");
  fs::remove_all(sources);
  const double unpacked_bytes = static_cast<double>(entries) * static_cast<double>(entry_size);
  const double mib = unpacked_bytes / (1024.0 * 1024.0);
  std::printf("archive: %.1f MiB holding %.1f MiB in %d entries\n",
              static_cast<double>(fs::file_size(archive)) / (1024.0 * 1024.0), mib, entries + 2);

  struct Contender {
    std::string name;
    std::function<void(const fs::path&)> unpack;
    std::vector<double> times;
  };
  const fs::path data = root / "data";
  velmora::PackageDescriptor descriptor;
  descriptor.version = "1.0.0";
  descriptor.sha256 = std::string(64, 'a');
  descriptor.size = fs::file_size(archive);
  std::vector<Contender> contenders = {
      {"bsdtar -xf",
       [&](const fs::path& out) {
         if (run({"bsdtar", "-xf", archive.string(), "-C", out.string()}) != 0)
           die("bsdtar failed");
       },
       {}},
      {"bsdtar+sync",
       [&](const fs::path& out) {
         if (run({"bsdtar", "-xf", archive.string(), "-C", out.string()}) != 0)
           die("bsdtar failed");
         ::sync();
       },
       {}},
      {"unzip -q",
       [&](const fs::path& out) {
         if (run({"unzip", "-q", archive.string(), "-d", out.string()}) != 0) die("unzip failed");
       },
       {}},
      {"unpack step",
       [&](const fs::path& out) {
         velmora::Status done = velmora::unpack_package_archive(archive, out);
         if (!done) die("unpack failed: " + done.error());
       },
       {}},
      {"install half",
       [&](const fs::path&) {
         // The download file is deleted on success, so a hard link stands in.
         const fs::path download = data / "downloads" / "zerlin.zip";
         fs::create_directories(download.parent_path());
         fs::create_hard_link(archive, download);
         velmora::Result<std::string> done =
             velmora::install_downloaded_package(no_progress, data, "zerlin", descriptor, download);
         if (!done) die("install failed: " + done.error());
       },
       {}},
  };

  double load_before[3] = {};
  getloadavg(load_before, 3);
  for (int round = 0; round < rounds; ++round) {
    for (Contender& contender : contenders) {
      const fs::path out = root / "out";
      fs::create_directories(out);
      ::sync();
      contender.times.push_back(seconds_of([&] { contender.unpack(out); }));
      fs::remove_all(out);
      fs::remove_all(data);
    }
  }

  std::printf("\n%-14s %10s %10s %12s\n", "", "best s", "MiB/s", "vs bsdtar");
  const double bsdtar_best =
      *std::min_element(contenders[0].times.begin(), contenders[0].times.end());
  for (const Contender& contender : contenders) {
    const double best = *std::min_element(contender.times.begin(), contender.times.end());
    std::printf("%-14s %10.3f %10.1f %11.2fx   (rounds:", contender.name.c_str(), best, mib / best,
                bsdtar_best / best);
    for (double t : contender.times) std::printf(" %.2f", t);
    std::printf(")\n");
  }
  auto best_of = [&](const std::string& name) {
    for (const Contender& contender : contenders) {
      if (contender.name == name) {
        return *std::min_element(contender.times.begin(), contender.times.end());
      }
    }
    die("no contender " + name);
  };
  double load_after[3] = {};
  getloadavg(load_after, 3);
  std::printf(
      "durable: install half (every file and folder flushed) / (bsdtar -xf + sync): %.2f; "
      "load average %.1f before, %.1f after\n",
      best_of("bsdtar+sync") / best_of("install half"), load_before[0], load_after[0]);

  // Peak memory: a child process, measured idle and after one install half.
  std::fflush(stdout);
  pid_t child = fork();
  if (child == 0) {
    const long idle_rss = status_kib("VmRSS:");
    const long idle_hwm = status_kib("VmHWM:");
    const fs::path download = data / "downloads" / "zerlin.zip";
    fs::create_directories(download.parent_path());
    fs::create_hard_link(archive, download);
    velmora::Result<std::string> done =
        velmora::install_downloaded_package(no_progress, data, "zerlin", descriptor, download);
    const long peak = status_kib("VmHWM:");
    std::printf(
        "\nmemory: idle RSS %ld KiB (high-water %ld KiB); peak during the install half "
        "%ld KiB; %+.1f MiB over idle%s\n",
        idle_rss, idle_hwm, peak, static_cast<double>(peak - idle_rss) / 1024.0,
        done ? "" : " (install failed!)");
    std::fflush(stdout);
    _exit(done ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  fs::remove_all(data);
  fs::remove(archive);

  measure_whole_install(root);

  if (keep) {
    std::printf("kept %s\n", root.c_str());
  } else {
    fs::remove_all(root);
  }
  return 0;
}
