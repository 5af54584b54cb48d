// A small program on the launcher's own host and application context, for
// the window tests: it answers launcher_update_state like the launcher does
// and a few test commands that exercise the command channel and the events.
//
//   echo {value}          resolves with the value
//   fail {value}          rejects with the value
//   drop                  lets the answer go unanswered (the host must reject)
//   later {value}         resolves from another thread
//   emit {event,payload}  sends an event from another thread, then resolves
//
// Every other command of the launcher resolves with {command, arguments}:
// what the page sent, as the back end received it.

#include <set>
#include <string>
#include <thread>

#include "config/app_context.hpp"
#include "main/launcher_update_state.hpp"
#include "platform/webview/host.hpp"

using velmora::host::Invocation;

int main() {
  auto builder =
      velmora::host::Builder()
          .setup([](velmora::host::Application&) -> velmora::Status { return {}; })
          .invoke_handler([](Invocation& call) {
            static const std::set<std::string> known = {
                "launcher_update_state", "echo", "fail", "drop", "later", "emit"};
            // The launcher's other commands, answered with what they were sent.
            static const std::set<std::string> recorded = {
                "catalog",        "play",           "check_updates", "install_game",
                "uninstall_game", "game_storage",   "clean_cache",   "get_streamer",
                "set_streamer",   "download_guide", "help",          "update_launcher"};
            if (!known.count(call.command) && !recorded.count(call.command)) return false;
            // Arguments that are no object are refused once the
            // command is known, as the launcher's dispatcher does.
            if (!call.arguments.is_object()) {
              call.responder->reject(
                  nlohmann::json(velmora::host::arguments_not_object_text(call.command)).dump());
              return true;
            }
            const auto& args = call.arguments;
            if (recorded.count(call.command)) {
              call.responder->resolve(
                  nlohmann::json{{"command", call.command}, {"arguments", args}}.dump());
            } else if (call.command == "launcher_update_state") {
              call.responder->resolve(
                  velmora::to_json(velmora::initial_launcher_update_state()).dump());
            } else if (call.command == "echo") {
              call.responder->resolve(args.value("value", nlohmann::json()).dump());
            } else if (call.command == "fail") {
              call.responder->reject(args.value("value", nlohmann::json()).dump());
            } else if (call.command == "drop") {
              call.responder.reset();
            } else if (call.command == "later") {
              std::thread([responder = std::move(call.responder),
                           value = args.value("value", nlohmann::json())] {
                responder->resolve(value.dump());
              }).detach();
            } else if (call.command == "emit") {
              std::thread([responder = std::move(call.responder), app = call.app,
                           event = args.value("event", std::string()),
                           payload = args.value("payload", nlohmann::json())] {
                auto status = app->emit(event, payload.dump());
                responder->resolve(nlohmann::json(status.ok()).dump());
              }).detach();
            }
            return true;
          });
  auto app = builder.build(velmora::app_context(velmora::host::embedded_assets()));
  if (!app) {
    std::fprintf(stderr, "host_demo: %s\n", app.error().c_str());
    return 1;
  }
  app.value()->run();
}
