// Download benchmark: the download half of a 300 MB package in 60 parts,
// served over TLS by nginx on the loopback of a private network namespace,
// beside `curl -s` into /dev/null and into `openssl dgst -sha256`, and beside
// a minimal single-thread libcurl loop that hashes twice and writes. Runs once
// unthrottled and once with the loopback shaped to 100 MB/s (tc tbf), then
// measures the download's peak memory beside an idle process.
//
// Needs root (network namespace, tc), nginx-light, curl, openssl and iproute2.
// Prints figures; it checks nothing about speed. Usage:
//   download_bench [--rounds N] [--http2] [--keep]
// --http2 lets nginx offer HTTP/2, which libcurl and curl then take.

#include <curl/curl.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <openssl/rand.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "main/events.hpp"
#include "platform/sha256.hpp"
#include "releases/package_download.hpp"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kParts = 60;
constexpr std::uint64_t kPartSize = 5'000'000;  // 60 × 5 MB = the 300 MB limit
constexpr int kPort = 8443;
constexpr const char* kPackageId = "zerlin";

// ---- small helpers -------------------------------------------------------

[[noreturn]] void die(const std::string& message) {
  std::fprintf(stderr, "download_bench: %s\n", message.c_str());
  std::exit(1);
}

std::string hex_of(velmora::Result<std::string> digest) {
  if (!digest) die("SHA-256: " + digest.error());
  return *digest;
}

// Runs a program (searched in PATH) and waits; returns its exit status.
int run(const std::vector<std::string>& args, bool quiet = true) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (quiet) {
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  }
  pid_t pid = -1;
  int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) die("cannot start " + args[0] + ": " + std::strerror(rc));
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

void must_run(const std::vector<std::string>& args) {
  if (run(args, false) != 0) die("failed: " + args[0] + " " + (args.size() > 1 ? args[1] : ""));
}

std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

long peak_rss_kib() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  }
  return -1;
}

// ---- the package ------------------------------------------------------------

struct Package {
  velmora::PackageDescriptor descriptor;
  std::vector<std::string> urls;
};

void write_descriptor(const fs::path& file, const velmora::PackageDescriptor& d) {
  std::ofstream out(file);
  out << d.version << ' ' << d.size << ' ' << d.sha256 << '\n';
  for (const velmora::PackagePart& p : d.parts) {
    out << p.path << ' ' << p.size << ' ' << p.sha256 << '\n';
  }
}

velmora::PackageDescriptor read_descriptor(const fs::path& file) {
  std::ifstream in(file);
  velmora::PackageDescriptor d;
  in >> d.version >> d.size >> d.sha256;
  velmora::PackagePart p;
  while (in >> p.path >> p.size >> p.sha256) d.parts.push_back(p);
  return d;
}

// Random parts written straight to disk, hashed as they are made, so that
// this process never holds more than one buffer of them.
velmora::PackageDescriptor make_package(const fs::path& www) {
  fs::create_directories(www / "parts");
  velmora::PackageDescriptor d;
  d.version = "1.0.0";
  d.size = kParts * kPartSize;
  velmora::Sha256 whole, part;
  (void)whole.start();
  std::vector<unsigned char> buffer(1 << 20);
  for (int i = 0; i < kParts; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "/parts/p%02d.bin", i);
    std::ofstream out(www.string() + name, std::ios::binary);
    (void)part.start();
    for (std::uint64_t left = kPartSize; left > 0;) {
      std::size_t n = std::min<std::uint64_t>(left, buffer.size());
      RAND_bytes(buffer.data(), static_cast<int>(n));
      const std::string_view bytes(reinterpret_cast<const char*>(buffer.data()), n);
      (void)whole.update(bytes);
      (void)part.update(bytes);
      out.write(reinterpret_cast<const char*>(buffer.data()), static_cast<std::streamsize>(n));
      left -= n;
    }
    d.parts.push_back({name, kPartSize, hex_of(part.finish_hex())});
  }
  d.sha256 = hex_of(whole.finish_hex());
  return d;
}

// ---- the clients --------------------------------------------------------------

struct Setup {
  fs::path work;
  std::string base_url;
  std::string ca_file;
  velmora::PackageDescriptor descriptor;
};

std::string curl_command(const Setup& s) {
  std::string command = "curl -s --cacert '" + s.ca_file + "'";
  for (const velmora::PackagePart& p : s.descriptor.parts)
    command += " '" + s.base_url + p.path + "'";
  return command;
}

bool curl_to_null(const Setup& s) {
  return run({"sh", "-c", curl_command(s) + " > /dev/null"}) == 0;
}

bool curl_to_openssl(const Setup& s) {
  fs::path out = s.work / "dgst.txt";
  int rc =
      run({"sh", "-c", curl_command(s) + " | openssl dgst -sha256 -r > '" + out.string() + "'"});
  return rc == 0 && read_text(out).rfind(s.descriptor.sha256, 0) == 0;
}

// The least a single thread can do: libcurl, two SHA-256 states, a write.
struct LoopState {
  velmora::Sha256 whole;
  velmora::Sha256 part;
  int fd;
};

std::size_t loop_write(char* data, std::size_t size, std::size_t count, void* user) {
  auto* state = static_cast<LoopState*>(user);
  std::size_t n = size * count;
  (void)state->whole.update(std::string_view(data, n));
  (void)state->part.update(std::string_view(data, n));
  return ::write(state->fd, data, n) == static_cast<ssize_t>(n) ? n : 0;
}

bool minimal_loop(const Setup& s) {
  fs::path file = s.work / "loop.zip";
  LoopState state{{}, {}, ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644)};
  CURL* curl = curl_easy_init();
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_CAINFO, s.ca_file.c_str());
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &loop_write);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &state);
  (void)state.whole.start();
  bool ok = state.fd >= 0;
  for (const velmora::PackagePart& p : s.descriptor.parts) {
    if (!ok) break;
    (void)state.part.start();
    std::string url = s.base_url + p.path;
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    ok = curl_easy_perform(curl) == CURLE_OK && hex_of(state.part.finish_hex()) == p.sha256;
  }
  ok = ok && hex_of(state.whole.finish_hex()) == s.descriptor.sha256;
  curl_easy_cleanup(curl);
  ::close(state.fd);
  fs::remove(file);
  return ok;
}

// Counts the progress events; the host would carry each one to the page.
class CountingSink : public velmora::EventSink {
 public:
  velmora::Status emit(std::string_view, std::string payload_json) override {
    events.fetch_add(1, std::memory_order_relaxed);
    bytes.fetch_add(payload_json.size(), std::memory_order_relaxed);
    return {};
  }
  std::atomic<std::uint64_t> events{0};
  std::atomic<std::uint64_t> bytes{0};
};

std::uint64_t g_last_events = 0;

bool download_half(const Setup& s) {
  auto sink = std::make_shared<CountingSink>();
  // The launcher's own road from the installer's reports to the page's events.
  velmora::DownloadProgressEvents progress(sink);
  velmora::ReleaseConfig config{s.base_url, "", s.ca_file};
  velmora::Result<fs::path> file =
      velmora::download_package(progress, config, s.work / "data", kPackageId, s.descriptor);
  if (!file) {
    std::fprintf(stderr, "download_package: %s\n", file.error().c_str());
    return false;
  }
  g_last_events = sink->events;
  fs::remove(*file);
  return true;
}

// ---- measuring ----------------------------------------------------------------

struct Client {
  const char* name;
  std::function<bool(const Setup&)> run;
  std::vector<double> seconds;
};

double mib_per_s(double seconds) {
  return 300'000'000.0 / (1024.0 * 1024.0) / seconds;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

void measure(const Setup& s, const char* scenario, int rounds) {
  std::vector<Client> clients = {
      {"curl -s > /dev/null", curl_to_null, {}},
      {"curl -s | openssl dgst -sha256", curl_to_openssl, {}},
      {"single-thread libcurl loop (2 hashes + write)", minimal_loop, {}},
      {"download_package", download_half, {}},
  };
  // One warm-up of each, then the rounds with the clients interleaved so that
  // drift of the machine touches all of them alike.
  for (int round = -1; round < rounds; ++round) {
    for (Client& c : clients) {
      Clock::time_point start = Clock::now();
      if (!c.run(s)) die(std::string(c.name) + " failed");
      double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
      if (round >= 0) c.seconds.push_back(elapsed);
    }
  }
  std::printf("\n%s (%d rounds, 300,000,000 bytes in %d parts; MiB/s, median and best)\n", scenario,
              rounds, kParts);
  for (const Client& c : clients) {
    double best = *std::min_element(c.seconds.begin(), c.seconds.end());
    std::printf("  %-48s %8.1f  %8.1f\n", c.name, mib_per_s(median(c.seconds)), mib_per_s(best));
  }
  auto ratio = [&](std::size_t a, std::size_t b) {
    return median(clients[b].seconds) / median(clients[a].seconds);
  };
  std::printf("  download_package / single-thread loop: %.3f\n", ratio(3, 2));
  std::printf("  download_package / curl > /dev/null:   %.3f\n", ratio(3, 0));
  std::printf("  download_package / curl | openssl:     %.3f\n", ratio(3, 1));
  std::printf("  progress events in the last download:  %llu\n",
              static_cast<unsigned long long>(g_last_events));
}

// ---- the server and the namespace ------------------------------------------------

bool g_http2 = false;

void write_nginx_config(const Setup& s) {
  std::ofstream out(s.work / "nginx.conf");
  out << "daemon off;\n"
         "master_process off;\n"
         "worker_processes 1;\n"
         "pid "
      << (s.work / "nginx.pid").string()
      << ";\n"
         "error_log "
      << (s.work / "nginx-error.log").string()
      << " warn;\n"
         "events { worker_connections 64; }\n"
         "http {\n"
         "  access_log off;\n"
         "  default_type application/octet-stream;\n"
         "  keepalive_requests 1000;\n"
         "  server {\n"
         "    listen 127.0.0.1:"
      << kPort << (g_http2 ? " ssl http2;\n" : " ssl;\n") << "    ssl_certificate "
      << (s.work / "cert.pem").string()
      << ";\n"
         "    ssl_certificate_key "
      << (s.work / "key.pem").string()
      << ";\n"
         "    ssl_protocols TLSv1.3;\n"
         "    root "
      << (s.work / "www").string()
      << ";\n"
         "  }\n"
         "}\n";
}

bool port_open() {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(kPort);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bool open = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return open;
}

pid_t start_nginx(const Setup& s) {
  std::string conf = (s.work / "nginx.conf").string();
  std::string prefix = s.work.string() + "/";
  std::string error_log = (s.work / "nginx-error.log").string();
  char* argv[] = {
      const_cast<char*>("nginx"), const_cast<char*>("-p"), prefix.data(), const_cast<char*>("-e"),
      error_log.data(),           const_cast<char*>("-c"), conf.data(),   nullptr};
  pid_t pid = -1;
  if (posix_spawnp(&pid, "nginx", nullptr, nullptr, argv, environ) != 0) die("cannot start nginx");
  for (int i = 0; i < 200 && !port_open(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  if (!port_open()) die("nginx did not start; see " + error_log);
  return pid;
}

// The memory figures come from fresh processes of this program, so that the
// parent's own pages do not count.
long child_peak_kib(const Setup& s, const char* mode) {
  std::string self = fs::read_symlink("/proc/self/exe").string();
  std::string work = s.work.string();
  char* argv[] = {self.data(), const_cast<char*>("--memory"), const_cast<char*>(mode), work.data(),
                  nullptr};
  fs::path out = s.work / (std::string("memory-") + mode + ".txt");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = -1;
  if (posix_spawn(&pid, self.c_str(), &actions, nullptr, argv, environ) != 0) die("cannot respawn");
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    die(std::string("memory run failed: ") + mode);
  return std::stol(read_text(out));
}

// Child side of child_peak_kib: "idle" loads everything the download needs
// but fetches nothing; "download" runs the download half once.
int memory_child(const std::string& mode, const fs::path& work) {
  Setup s;
  s.work = work;
  s.base_url = "https://127.0.0.1:" + std::to_string(kPort);
  s.ca_file = (work / "cert.pem").string();
  s.descriptor = read_descriptor(work / "descriptor.txt");
  curl_global_init(CURL_GLOBAL_DEFAULT);
  (void)velmora::sha256_hex("");
  if (mode == "download" && !download_half(s)) return 1;
  std::printf("%ld\n", peak_rss_kib());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--memory") return memory_child(argv[2], argv[3]);
  std::setvbuf(stdout, nullptr, _IOLBF, 0);

  int rounds = 5;
  bool keep = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--rounds" && i + 1 < argc) {
      rounds = std::max(1, std::atoi(argv[++i]));
    } else if (arg == "--http2") {
      g_http2 = true;
    } else if (arg == "--keep") {
      keep = true;
    } else {
      std::fprintf(stderr, "usage: download_bench [--rounds N] [--http2] [--keep]\n");
      return 2;
    }
  }
  if (geteuid() != 0) die("needs root for the network namespace and tc");
  curl_global_init(CURL_GLOBAL_DEFAULT);

  Setup s;
  char work_name[] = "/tmp/velmora-download-bench-XXXXXX";
  if (!mkdtemp(work_name)) die("mkdtemp failed");
  s.work = work_name;
  ::chmod(work_name, 0755);  // nginx's worker may read as another user
  s.base_url = "https://127.0.0.1:" + std::to_string(kPort);
  s.ca_file = (s.work / "cert.pem").string();

  std::printf("work folder: %s\n", work_name);
  std::fflush(stdout);
  s.descriptor = make_package(s.work / "www");
  write_descriptor(s.work / "descriptor.txt", s.descriptor);
  must_run({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
            "-nodes", "-days", "2", "-subj", "/CN=127.0.0.1", "-addext",
            "subjectAltName=IP:127.0.0.1", "-keyout", (s.work / "key.pem").string(), "-out",
            s.ca_file});
  write_nginx_config(s);

  // This process joins the namespace itself (before it starts any thread),
  // so nginx and every client it starts run inside as with `ip netns exec`,
  // without that command's start-up in the timings.
  const std::string netns = "velmora-bench-" + std::to_string(getpid());
  must_run({"ip", "netns", "add", netns});
  int ns_fd = ::open(("/run/netns/" + netns).c_str(), O_RDONLY | O_CLOEXEC);
  if (ns_fd < 0 || ::setns(ns_fd, CLONE_NEWNET) != 0) {
    run({"ip", "netns", "del", netns});
    die("cannot enter the network namespace");
  }
  ::close(ns_fd);
  must_run({"ip", "link", "set", "lo", "up"});
  pid_t nginx = start_nginx(s);

  char version[256] = {};
  std::snprintf(version, sizeof version, "%s", curl_version());
  double load[3] = {};
  getloadavg(load, 3);
  std::printf("%s; %u cores; load average %.1f (other work on the machine skews the figures)\n",
              version, std::thread::hardware_concurrency(), load[0]);

  measure(s, "Unthrottled loopback", rounds);

  long idle = child_peak_kib(s, "idle");
  long download = child_peak_kib(s, "download");
  std::printf(
      "\nPeak memory (VmHWM): idle %ld KiB, after the download half %ld KiB, difference "
      "%ld KiB\n",
      idle, download, download - idle);

  // 100 MB/s = 800 Mbit/s; the bucket holds a few 64 KiB loopback packets.
  must_run({"tc", "qdisc", "add", "dev", "lo", "root", "tbf", "rate", "800mbit", "burst", "1mb",
            "latency", "100ms"});
  measure(s, "Loopback shaped to 100 MB/s (tc tbf)", rounds);

  ::kill(nginx, SIGTERM);
  waitpid(nginx, nullptr, 0);
  run({"ip", "netns", "del", netns});
  if (!keep) fs::remove_all(s.work);
  return 0;
}
