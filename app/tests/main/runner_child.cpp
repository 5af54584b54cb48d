// A stand-in for the game runner in the game-start tests. Started as
// "Velmora Games.exe", it writes into its working folder:
//   report-<pid>.txt  argc, each argument, its working folder, and each of the
//                     six variables the launcher sets or removes
//   starts.log        one line "<pid> <first argument>" per start
// and then stays running until "release" or "release-<pid>" appears in that
// folder (at most two minutes, so that a failed test leaves nothing behind).

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <thread>

int main(int argc, char** argv) {
  const std::string pid = std::to_string(::getpid());
  {
    std::ofstream starts("starts.log", std::ios::app);
    starts << pid << ' ' << (argc > 1 ? argv[1] : "") << '\n';
  }
  {
    std::error_code error;
    std::ofstream report("report-" + pid + ".txt.part");
    report << "argc=" << argc - 1 << '\n';
    for (int i = 1; i < argc; ++i) report << "arg=" << argv[i] << '\n';
    report << "cwd=" << std::filesystem::current_path(error).string() << '\n';
    for (const char* name :
         {"VELMORA_TIKTOK_USER", "TIKTOK_USER", "TIKTOK_USERNAME", "ELECTRON_RUN_AS_NODE",
          "VELMORA_SMOKE_DIR", "VELMORA_LAUNCHER_TEST"}) {
      const char* value = std::getenv(name);
      report << name << (value != nullptr ? "=" + std::string(value) : std::string(" unset"))
             << '\n';
    }
  }
  // Whole or not at all, for a test that reads it while the child runs; the
  // start is logged before, so a report means its start line is there.
  std::error_code error;
  std::filesystem::rename("report-" + pid + ".txt.part", "report-" + pid + ".txt", error);

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  while (std::chrono::steady_clock::now() < deadline) {
    if (std::filesystem::exists("release", error) ||
        std::filesystem::exists("release-" + pid, error)) {
      return 0;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return 3;
}
