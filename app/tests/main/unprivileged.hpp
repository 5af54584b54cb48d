#pragma once

// Folder permissions do not stop root. Tests that need an unreadable folder or
// a file that cannot be deleted run that step through this guard: under root
// it takes the effective user and group "nobody" (65534) for its lifetime,
// for every thread of the process; otherwise it changes nothing.

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

namespace velmora::testing {

class Unprivileged {
 public:
  Unprivileged() {
    if (::geteuid() != 0) return;
    if (::setegid(kNobody) != 0) {
      ok_ = false;
      return;
    }
    if (::seteuid(kNobody) != 0) {
      (void)::setegid(0);
      ok_ = false;
      return;
    }
    switched_ = true;
  }
  Unprivileged(const Unprivileged&) = delete;
  Unprivileged& operator=(const Unprivileged&) = delete;
  ~Unprivileged() {
    if (!switched_) return;
    (void)::seteuid(0);
    (void)::setegid(0);
  }
  // False when root could not give its rights up; the caller should skip.
  bool ok() const { return ok_; }

  // Lets "nobody" walk into a folder that root made (a fresh temporary folder is 0700).
  static void open_to_everyone(const std::filesystem::path& folder) {
    ::chmod(folder.c_str(), 0777);
  }

 private:
  static constexpr unsigned kNobody = 65534;
  bool ok_ = true;
  bool switched_ = false;
};

}  // namespace velmora::testing
