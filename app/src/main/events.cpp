#include "main/events.hpp"

#include <utility>

#include "platform/launcher_version.hpp"
#include "releases/version_order.hpp"

namespace velmora {

namespace {

template <class Json>
std::string compact(const Json& value) {
  // Replacing a broken byte keeps a send from throwing; the texts sent here
  // come from the launcher itself and are valid UTF-8.
  return value.dump(-1, ' ', /*ensure_ascii=*/false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

void emit_json(const AppHandle& app, std::string_view event, std::string payload_json) {
  if (!app) return;
  (void)app->emit(event, std::move(payload_json));
}

void emit_signal(const AppHandle& app, std::string_view event) {
  emit_json(app, event, "null");
}

nlohmann::json download_progress_payload(std::string_view id, std::uint64_t percent,
                                         std::string_view phase, std::uint64_t received,
                                         std::uint64_t total) {
  nlohmann::json payload = nlohmann::json::object();  // keys kept sorted
  payload["id"] = id;
  payload["percent"] = percent;
  payload["phase"] = phase;
  payload["received"] = received;
  payload["total"] = total;
  return payload;
}

void emit_download_progress(const AppHandle& app, nlohmann::json payload) {
  emit_json(app, kDownloadProgressEvent, compact(payload));
}

std::string_view install_phase_name(InstallPhase phase) {
  switch (phase) {
    case InstallPhase::download:
      return "download";
    case InstallPhase::install:
      return "install";
    case InstallPhase::ready:
      return "ready";
  }
  return "download";
}

void DownloadProgressEvents::report(const InstallProgress& progress) {
  emit_download_progress(app_, download_progress_payload(progress.id, progress.percent,
                                                         install_phase_name(progress.phase),
                                                         progress.received, progress.total));
}

void emit_update_status(const AppHandle& app) {
  emit_json(app, kUpdateStatusEvent, compact(nlohmann::json(kUpdateServerUnreachable)));
}

UpdateCheckResult make_update_check_result(std::string latest_version) {
  UpdateCheckResult result;
  result.version = std::string(kLauncherVersion);
  result.update = is_newer(latest_version, result.version);
  result.latestVersion = std::move(latest_version);
  return result;
}

std::string write_update_check_result(const UpdateCheckResult& result) {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["version"] = result.version;
  out["latestVersion"] = result.latestVersion;
  out["update"] = result.update;
  return compact(out);
}

}  // namespace velmora
