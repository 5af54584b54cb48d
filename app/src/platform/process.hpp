#pragma once

// Starting a program as a process of its own, and waiting for it to end.

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "platform/result.hpp"

namespace velmora {

struct ProcessSpec {
  std::filesystem::path program;      // the executable itself; no search along PATH
  std::string argument;               // the one argument after the program's own name
  std::filesystem::path working_dir;  // empty: the launcher's current folder
  // The child's environment is the launcher's own with these set (later pairs
  // win over earlier ones of the same name) and then these removed.
  std::vector<std::pair<std::string, std::string>> set_env;
  std::vector<std::string> remove_env;
};

// Starts the program with exactly one argument, in its working folder, with
// the changed environment and the launcher's standard streams; the launcher's
// own environment stays as it is. Answers the new process's id, or the
// operating system's error text (a missing program, a missing folder).
// The caller must wait for every process it started, or it stays a zombie.
Result<std::uint32_t> spawn_process(const ProcessSpec& spec);

// Blocks until the process with this id (a child of this process) ends.
// Answers its exit status, or 128 plus the signal's number when a signal
// ended it; fails with the operating system's error text.
Result<int> wait_for_process(std::uint32_t pid);

}  // namespace velmora
