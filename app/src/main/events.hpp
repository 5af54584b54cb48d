#pragma once

// The four events the back end sends to the page, and their payloads. Every
// payload is compact JSON with non-ASCII characters written as UTF-8. A send
// that fails is ignored: it changes no state and no command's answer.

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <utility>

#include "platform/event_sink.hpp"
#include "releases/install_progress.hpp"

namespace velmora {

inline constexpr std::string_view kCatalogChangedEvent = "catalog-changed";
inline constexpr std::string_view kDownloadProgressEvent = "download-progress";
inline constexpr std::string_view kUpdatesCheckedEvent = "updates-checked";
inline constexpr std::string_view kUpdateStatusEvent = "update-status";

// The one text `update-status` carries.
inline constexpr std::string_view kUpdateServerUnreachable =
    "Sem conexão com o servidor de atualizações. Os jogos instalados continuam disponíveis.";

// Sends `event` with the payload null (`catalog-changed`).
void emit_signal(const AppHandle& app, std::string_view event);

// Sends `event` with a complete JSON text as payload.
void emit_json(const AppHandle& app, std::string_view event, std::string payload_json);

// The `download-progress` payload: id, percent, phase, received, total, in
// this (sorted) order, numbers as JSON integers.
nlohmann::json download_progress_payload(std::string_view id, std::uint64_t percent,
                                         std::string_view phase, std::uint64_t received,
                                         std::uint64_t total);

// Sends `download-progress` with `payload`.
void emit_download_progress(const AppHandle& app, nlohmann::json payload);

// A phase of an install as the page names it: "download", "install", "ready".
std::string_view install_phase_name(InstallPhase phase);

// Hands the installer's reports to the page, each as one `download-progress`
// event. A send that fails is ignored like any other.
class DownloadProgressEvents final : public InstallProgressSink {
 public:
  explicit DownloadProgressEvents(AppHandle app) : app_(std::move(app)) {}
  void report(const InstallProgress& progress) override;

 private:
  AppHandle app_;
};

// Sends `update-status` with its fixed text as a bare JSON string.
void emit_update_status(const AppHandle& app);

// The answer of `check_updates` and the payload of `updates-checked`.
struct UpdateCheckResult {
  std::string version;        // this launcher's version
  std::string latestVersion;  // the runner package's version in the catalog
  bool update = false;        // latestVersion is newer than version
};

// For the runner version a catalog offers: version "1.15.0", and update by the version order.
UpdateCheckResult make_update_check_result(std::string latest_version);

// {"version":…,"latestVersion":…,"update":…}, compact.
std::string write_update_check_result(const UpdateCheckResult& result);

}  // namespace velmora
