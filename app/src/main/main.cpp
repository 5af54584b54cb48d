// The launcher's entry: prepare the process, settle the data folder, load the
// stored catalog, build the shared state and hand control to the window.

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <optional>
#include <string>

#include "config/app_context.hpp"
#include "main/app_state.hpp"
#include "main/dispatcher.hpp"
#include "main/startup.hpp"
#include "platform/os_error.hpp"
#include "platform/webview/host.hpp"
#include "releases/manifest_fetch.hpp"

namespace {

// The context is built on a thread of its own with a stack of a fixed size,
// so that building it never depends on the stack limit the launcher was
// started with (ulimit -s, which also sets the default for new threads and
// which a shell may have lowered); 8 MiB is the usual Linux default.
constexpr std::size_t kContextThreadStack = 8 * 1024 * 1024;

// The exit status when the context cannot be built. It is a fault of the
// program itself, not of its surroundings, so it stands apart from the status
// 1 of every other start-up failure and whoever runs the launcher can tell
// the two kinds apart.
constexpr int kContextFailedStatus = 101;

struct ContextJob {
  std::optional<velmora::host::AssetTable> assets;
  std::optional<velmora::host::AppContext> context;
};

void* build_context(void* raw) {
  auto* job = static_cast<ContextJob*>(raw);
  try {
    job->context.emplace(velmora::app_context(std::move(*job->assets)));
  } catch (const std::exception& error) {
    std::fprintf(stderr, "the application context failed during creation: %s\n", error.what());
    std::fflush(stderr);
    std::_Exit(kContextFailedStatus);
  }
  return nullptr;
}

velmora::host::AppContext build_context_on_thread(velmora::host::AssetTable assets) {
  ContextJob job;
  job.assets.emplace(std::move(assets));
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, kContextThreadStack);
  pthread_t thread;
  int rc = pthread_create(&thread, &attributes, build_context, &job);
  pthread_attr_destroy(&attributes);
  if (rc != 0) {
    std::fprintf(stderr, "unable to create thread with 8MiB stack: %s\n",
                 velmora::os_error_text(rc).c_str());
    // The process ends at once: nothing has started that would need tidying.
    std::fflush(stderr);
    std::_Exit(EXIT_FAILURE);
  }
  pthread_join(thread, nullptr);
  return std::move(*job.context);
}

}  // namespace

int main() {
  using namespace velmora;

  prepare_web_view_environment();
  const std::filesystem::path data_dir = resolve_data_dir();
  remove_retired_games(data_dir);
  auto release = std::make_shared<ReleaseConfig>(built_in_release_config());
  std::optional<Manifest> cached = load_cached_manifest(*release, data_dir);

  host::Builder builder;
  auto state = std::make_shared<AppState>(data_dir, std::move(cached));
  builder.manage(state).manage(release);
  host::AppContext context = build_context_on_thread(host::embedded_assets());

  builder.setup(spawn_startup_task).invoke_handler(invoke_shim);
  Result<std::unique_ptr<host::Application>> app = builder.build(std::move(context));
  if (!app) {
    std::fprintf(stderr, "Erro ao iniciar o Velmora Games Launcher: %s\n", app.error().c_str());
    return EXIT_FAILURE;
  }
  app.value()->run();
}
