#pragma once

// How far one package install has come, as the installer reports it to
// whoever started it. The installer knows nothing of the page: the caller
// turns each report into what its own audience is shown.

#include <cstdint>
#include <string_view>

namespace velmora {

enum class InstallPhase {
  download,  // the parts are arriving
  install,   // the proven download is being unpacked and swapped into place
  ready,     // the package is installed
};

struct InstallProgress {
  std::string_view id;  // the package id
  InstallPhase phase = InstallPhase::download;
  std::uint64_t percent = 0;   // 0 to 100
  std::uint64_t received = 0;  // bytes of the package so far
  std::uint64_t total = 0;     // the package's size
};

class InstallProgressSink {
 public:
  virtual ~InstallProgressSink() = default;
  // Called on the installing thread, once per chunk that arrives and once at
  // each later phase; the install waits for it, so it must not block.
  virtual void report(const InstallProgress& progress) = 0;
};

// For a caller that shows the progress to no one.
class NoInstallProgress final : public InstallProgressSink {
 public:
  void report(const InstallProgress&) override {}
};

}  // namespace velmora
