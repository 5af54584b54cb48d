/*
 * Launches a child through posix_spawn and later reaps it with waitpid. spawn_process checks the
 * names to be set, fills the file actions and attributes held by SpawnSetup, builds argv and the
 * environment block, and hands all of them to one call. The pid it returns is what
 * wait_for_process takes. The two functions share no other state, and failures come back as the
 * system's text in a Result.
 */
#include "platform/process.hpp"

#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <string_view>

#include "platform/os_error.hpp"

extern char** environ;

namespace velmora {

namespace {

// An entry without "=" is its own name: find gives npos and substr then keeps the whole text.
std::string_view name_of(std::string_view entry) {
  return entry.substr(0, entry.find('='));
}

// A "=" inside a name would move the split between name and value, and a NUL would end the entry
// early once it is read as a C string.
bool is_valid_name(std::string_view name) {
  return !name.empty() && name.find('=') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

// The child's environment block, built from a copy of the launcher's so that
// the launcher's own environment is never changed.
std::vector<std::string> child_environment(const ProcessSpec& spec) {
  // Names about to be set are left out of the copy as well, so an inherited entry never stands
  // beside its replacement.
  auto is_replaced = [&spec](std::string_view name) {
    return std::any_of(spec.set_env.begin(), spec.set_env.end(),
                       [name](const auto& pair) { return pair.first == name; }) ||
           std::any_of(spec.remove_env.begin(), spec.remove_env.end(),
                       [name](const std::string& removed) { return removed == name; });
  };
  std::vector<std::string> block;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    std::string_view text(*entry);
    if (!is_replaced(name_of(text))) block.emplace_back(text);
  }
  for (std::size_t i = 0; i < spec.set_env.size(); ++i) {
    // Plain references, not a structured binding: clang 14 cannot capture a binding in a lambda.
    const std::string& name = spec.set_env[i].first;
    const std::string& value = spec.set_env[i].second;
    // Only the last pair of a name is written: for A=1, B=2, A=3 the first is skipped and the
    // block gets B=2, A=3.
    bool set_again_later =
        std::any_of(spec.set_env.begin() + static_cast<std::ptrdiff_t>(i) + 1, spec.set_env.end(),
                    [&name](const auto& pair) { return pair.first == name; });
    bool removed =
        std::find(spec.remove_env.begin(), spec.remove_env.end(), name) != spec.remove_env.end();
    if (!set_again_later && !removed) block.push_back(name + "=" + value);
  }
  return block;
}

// Owns the two posix_spawn objects and destroys just those whose init succeeded. Copying is off,
// since two owners would destroy the same objects twice.
class SpawnSetup {
 public:
  SpawnSetup() {
    actions_ok_ = ::posix_spawn_file_actions_init(&actions_) == 0;
    attributes_ok_ = ::posix_spawnattr_init(&attributes_) == 0;
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;
  ~SpawnSetup() {
    if (actions_ok_) ::posix_spawn_file_actions_destroy(&actions_);
    if (attributes_ok_) ::posix_spawnattr_destroy(&attributes_);
  }
  bool ok() const { return actions_ok_ && attributes_ok_; }
  posix_spawn_file_actions_t* actions() { return &actions_; }
  posix_spawnattr_t* attributes() { return &attributes_; }

 private:
  posix_spawn_file_actions_t actions_{};
  posix_spawnattr_t attributes_{};
  bool actions_ok_ = false;
  bool attributes_ok_ = false;
};

}  // namespace

Result<std::uint32_t> spawn_process(const ProcessSpec& spec) {
  for (const auto& pair : spec.set_env) {
    if (!is_valid_name(pair.first)) return fail(os_error_text(EINVAL));
  }

  SpawnSetup setup;
  if (!setup.ok()) return fail(os_error_text(ENOMEM));
  if (!spec.working_dir.empty()) {
    if (int error =
            ::posix_spawn_file_actions_addchdir_np(setup.actions(), spec.working_dir.c_str())) {
      return fail(os_error_text(error));
    }
  }

  // The child starts with no blocked signals and SIGPIPE at its default, so
  // whatever the launcher's threads block or ignore is not handed down.
  sigset_t no_signals;
  sigemptyset(&no_signals);
  sigset_t default_signals;
  sigemptyset(&default_signals);
  sigaddset(&default_signals, SIGPIPE);
  ::posix_spawnattr_setsigmask(setup.attributes(), &no_signals);
  ::posix_spawnattr_setsigdefault(setup.attributes(), &default_signals);
  ::posix_spawnattr_setflags(setup.attributes(), POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  // argv takes pointers to writable characters, so both texts are copied into locals that outlive
  // the spawn call.
  std::string program = spec.program.string();
  std::string argument = spec.argument;
  char* argv[] = {program.data(), argument.data(), nullptr};

  std::vector<std::string> block = child_environment(spec);
  std::vector<char*> envp;
  envp.reserve(block.size() + 1);
  // These pointers lead into the strings of block, which must stay unchanged until posix_spawn has
  // returned.
  for (std::string& entry : block) envp.push_back(entry.data());
  envp.push_back(nullptr);

  pid_t pid = 0;
  // glibc reports a failed exec (missing program, missing folder) as the
  // return value here rather than as a child that exits at once.
  if (int error = ::posix_spawn(&pid, program.c_str(), setup.actions(), setup.attributes(), argv,
                                envp.data())) {
    return fail(os_error_text(error));
  }
  return static_cast<std::uint32_t>(pid);
}

Result<int> wait_for_process(std::uint32_t pid) {
  int status = 0;
  // A signal handler may interrupt the wait with EINTR while the child still runs, so the wait is
  // taken up again.
  while (::waitpid(static_cast<pid_t>(pid), &status, 0) < 0) {
    if (errno != EINTR) return fail(last_os_error_text());
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  // A child ended by SIGKILL (9) gives 137, the same number as one that exits with 137 itself.
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return status;
}

}  // namespace velmora
