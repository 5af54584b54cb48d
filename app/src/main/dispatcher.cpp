#include "main/dispatcher.hpp"

#include <exception>
#include <memory>
#include <utility>

#include "main/command_table.hpp"
#include "main/startup_check.hpp"
#include "platform/task_runtime.hpp"

namespace velmora {
namespace {

std::string json_text(const nlohmann::ordered_json& value) {
  // Texts that are not valid UTF-8 must not stop the answer from being sent.
  return value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

void reject_with_text(host::Responder& responder, const std::string& text) {
  responder.reject(json_text(nlohmann::ordered_json(text)));
}

// Resolves the command's argument: present only when the key exists, usable
// only when its value is a JSON string. Other keys are ignored.
Result<std::string> resolve_argument(const CommandSpec& spec, const nlohmann::json& arguments) {
  const std::string command(spec.name);
  const std::string key(spec.argument);
  if (!arguments.is_object() || !arguments.contains(key)) {
    return fail(host::missing_argument_text(command, key));
  }
  try {
    return arguments.at(key).get<std::string>();
  } catch (const nlohmann::json::exception& error) {
    return fail(host::invalid_argument_text(command, key, error.what()));
  }
}

void run_command(const CommandSpec& spec, host::Invocation invocation) {
  host::Responder& responder = *invocation.responder;
  try {
    CommandInputs inputs;
    if (invocation.state) {
      inputs.state = invocation.state->get<AppState>();
      inputs.release = invocation.state->get<ReleaseConfig>();
    }
    inputs.app = invocation.app;
    if (!invocation.arguments.is_object()) {
      return reject_with_text(responder, host::arguments_not_object_text(std::string(spec.name)));
    }
    if (spec.argument != nullptr) {
      Result<std::string> argument = resolve_argument(spec, invocation.arguments);
      if (!argument) return reject_with_text(responder, argument.error());
      inputs.argument = std::move(argument).value();
    }
    CommandResult result = spec.body(inputs);
    if (result) {
      responder.resolve(json_text(result.value()));
    } else {
      reject_with_text(responder, result.error());
    }
  } catch (const std::exception& error) {
    // Every started task answers: an unexpected fault still settles the promise.
    reject_with_text(responder, std::string("Erro interno do launcher: ") + error.what());
  }
}

}  // namespace

bool invoke_shim(host::Invocation& invocation) {
  return invoke_handler(invocation);
}

bool invoke_handler(host::Invocation& invocation) {
  const CommandSpec* spec = find_command(invocation.command);
  if (spec == nullptr) return false;
  // The task owns the invocation from here on; nobody waits for it or cancels it.
  auto owned = std::make_shared<host::Invocation>(std::move(invocation));
  Status started = spawn_task([spec, owned] { run_command(*spec, std::move(*owned)); });
  // A task the system gave no thread still answers: with the system's reason.
  if (!started) reject_with_text(*owned->responder, started.error());
  return true;
}

Status spawn_startup_task(host::Application& application) {
  AppHandle app = application.handle();
  std::shared_ptr<const host::ManagedState> state = application.state();
  // Without a thread for it the check does not run; the launcher goes on
  // with the catalog it loaded, as when the release service is out of reach.
  (void)spawn_task(
      [app, state] { startup_check(app, state->get<AppState>(), state->get<ReleaseConfig>()); });
  return {};
}

}  // namespace velmora
