// A child program for the process tests. It writes what it was started with
// to the file named by REPORT_FILE:
//   argc=<number of arguments after its own name>
//   arg=<each argument>
//   cwd=<its working folder>
//   <NAME>=<value> or <NAME> unset, for each name listed (comma-separated) in REPORT_VARS
// and then ends with the status in REPORT_EXIT, or by the signal in REPORT_SIGNAL.

#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
  const char* report_path = std::getenv("REPORT_FILE");
  if (report_path == nullptr) return 90;
  std::FILE* out = std::fopen(report_path, "w");
  if (out == nullptr) return 91;

  std::fprintf(out, "argc=%d\n", argc - 1);
  for (int i = 1; i < argc; ++i) std::fprintf(out, "arg=%s\n", argv[i]);
  char cwd[4096];
  std::fprintf(out, "cwd=%s\n", getcwd(cwd, sizeof cwd) != nullptr ? cwd : "?");

  std::string names = std::getenv("REPORT_VARS") != nullptr ? std::getenv("REPORT_VARS") : "";
  std::size_t start = 0;
  while (start < names.size()) {
    std::size_t end = names.find(',', start);
    if (end == std::string::npos) end = names.size();
    std::string name = names.substr(start, end - start);
    if (const char* value = std::getenv(name.c_str())) {
      std::fprintf(out, "%s=%s\n", name.c_str(), value);
    } else {
      std::fprintf(out, "%s unset\n", name.c_str());
    }
    start = end + 1;
  }
  std::fclose(out);

  if (const char* signal_number = std::getenv("REPORT_SIGNAL"))
    std::raise(std::atoi(signal_number));
  const char* exit_status = std::getenv("REPORT_EXIT");
  return exit_status != nullptr ? std::atoi(exit_status) : 0;
}
