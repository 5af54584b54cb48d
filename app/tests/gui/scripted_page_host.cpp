// The real page on the launcher's own host and application context, for the
// page tests: every command of the page is answered the way the test last
// told it to, so that the tests can show the page any game list, any answer
// and any event, in any order. Test commands (used by the tests through the
// host's interface, never by the page):
//
//   test_answer {command, outcome, value}  from now on answer `command` so:
//       outcome "resolve" or "reject" with value, or "hold": keep the call
//       unanswered until test_release
//   test_release {command, outcome, value} answers the oldest held call of
//       `command` ("resolve" or "reject"); resolves with whether one was held
//   test_calls                             the page's calls so far, oldest
//       first, as [command, arguments] pairs
//   test_clear_calls                       forgets them
//   test_emit {event, payload}             sends an event from another thread
//   test_reset                             back to the answers below; held
//       calls are dropped (the host rejects them) and the calls forgotten
//
// Until told otherwise: launcher_update_state answers the launcher's first
// state, catalog an empty list, get_streamer the empty text, and every other
// command rejects like a command this build does not offer yet.

#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "config/app_context.hpp"
#include "main/launcher_update_state.hpp"
#include "platform/webview/host.hpp"

namespace {

using nlohmann::json;
using velmora::host::Invocation;
using velmora::host::Responder;

struct Answer {
  std::string outcome = "reject";
  json value;
};

struct Script {
  std::mutex mutex;
  std::map<std::string, Answer> answers;
  std::map<std::string, std::deque<std::unique_ptr<Responder>>> held;
  json calls = json::array();
};

void settle(Responder& responder, const std::string& outcome, const json& value) {
  if (outcome == "resolve")
    responder.resolve(value.dump());
  else
    responder.reject(value.dump());
}

bool test_command(Script& script, Invocation& call) {
  const json& args = call.arguments;
  const std::string command = args.value("command", std::string());
  if (call.command == "test_answer") {
    std::lock_guard lock(script.mutex);
    script.answers[command] = {args.value("outcome", std::string("resolve")),
                               args.value("value", json())};
    call.responder->resolve("true");
  } else if (call.command == "test_release") {
    std::unique_ptr<Responder> held;
    {
      std::lock_guard lock(script.mutex);
      auto& queue = script.held[command];
      if (!queue.empty()) {
        held = std::move(queue.front());
        queue.pop_front();
      }
    }
    if (held)
      settle(*held, args.value("outcome", std::string("resolve")), args.value("value", json()));
    call.responder->resolve(json(held != nullptr).dump());
  } else if (call.command == "test_calls") {
    std::lock_guard lock(script.mutex);
    call.responder->resolve(script.calls.dump());
  } else if (call.command == "test_clear_calls") {
    std::lock_guard lock(script.mutex);
    script.calls = json::array();
    call.responder->resolve("true");
  } else if (call.command == "test_reset") {
    std::map<std::string, std::deque<std::unique_ptr<Responder>>> dropped;
    {
      std::lock_guard lock(script.mutex);
      script.answers.clear();
      dropped.swap(script.held);
      script.calls = json::array();
    }
    call.responder->resolve("true");
  } else if (call.command == "test_emit") {
    std::thread([responder = std::move(call.responder), app = call.app,
                 event = args.value("event", std::string()),
                 payload = args.value("payload", json())] {
      auto status = app->emit(event, payload.dump());
      responder->resolve(json(status.ok()).dump());
    }).detach();
  } else {
    return false;
  }
  return true;
}

Answer default_answer(const std::string& command) {
  if (command == "launcher_update_state")
    return {"resolve",
            json::parse(velmora::to_json(velmora::initial_launcher_update_state()).dump())};
  if (command == "catalog") return {"resolve", json::array()};
  if (command == "get_streamer") return {"resolve", ""};
  return {"reject", "Esta função ainda não está disponível nesta versão do launcher."};
}

}  // namespace

int main() {
  auto script = std::make_shared<Script>();
  auto builder =
      velmora::host::Builder()
          .setup([](velmora::host::Application&) -> velmora::Status { return {}; })
          .invoke_handler([script](Invocation& call) {
            if (call.command.rfind("test_", 0) == 0) return test_command(*script, call);
            Answer answer;
            {
              std::lock_guard lock(script->mutex);
              script->calls.push_back(json::array({call.command, call.arguments}));
              auto it = script->answers.find(call.command);
              answer = it != script->answers.end() ? it->second : default_answer(call.command);
              if (answer.outcome == "hold") {
                script->held[call.command].push_back(std::move(call.responder));
                return true;
              }
            }
            settle(*call.responder, answer.outcome, answer.value);
            return true;
          });
  auto app = builder.build(velmora::app_context(velmora::host::embedded_assets()));
  if (!app) {
    std::fprintf(stderr, "scripted_page_host: %s\n", app.error().c_str());
    return 1;
  }
  app.value()->run();
}
