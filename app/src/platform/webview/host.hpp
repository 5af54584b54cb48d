#pragma once

// A small desktop web-view application host: one native window showing the
// embedded page, a command channel from the page to the back end, and events
// pushed back to the page. The code above this header never names a toolkit.
// Behind it the protocol with the page is engine-neutral (host_core.hpp); one
// backend per web engine carries it, here WebKitGTK and GTK 3 (gtk_host.cpp).

#include <any>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "platform/event_sink.hpp"
#include "platform/result.hpp"
#include "platform/webview/app_context.hpp"

namespace velmora::host {

// Settles the page's promise of one invocation. The first call wins; later
// calls are ignored. Both take a complete JSON text.
class Responder {
 public:
  virtual ~Responder() = default;
  virtual void resolve(std::string json) = 0;
  virtual void reject(std::string json) = 0;
};

// Values registered with the builder, handed to commands by their type.
class ManagedState {
 public:
  template <class T>
  void put(std::shared_ptr<T> value) {
    values_[std::type_index(typeid(T))] = std::move(value);
  }
  template <class T>
  std::shared_ptr<T> get() const {
    auto it = values_.find(std::type_index(typeid(T)));
    if (it == values_.end()) return nullptr;
    return std::static_pointer_cast<T>(it->second);
  }

 private:
  std::unordered_map<std::type_index, std::shared_ptr<void>> values_;
};

// One command invocation as the host hands it over.
struct Invocation {
  std::string command;
  // As the page gave them: an object from the page's interface, {} when it
  // gave none. Any other value is the handler's to refuse (see
  // arguments_not_object_text) once it knows the command.
  nlohmann::json arguments = nlohmann::json::object();
  AppHandle app;  // sends events to the page
  std::shared_ptr<const ManagedState> state;
  std::unique_ptr<Responder> responder;
};

// Returns true when it took the invocation over (and will answer it); false
// when the command is unknown, in which case the host answers it itself.
using InvokeHandler = std::function<bool(Invocation&)>;

class Application {
 public:
  virtual ~Application() = default;
  virtual AppHandle handle() = 0;
  virtual std::shared_ptr<const ManagedState> state() const = 0;
  // Runs the event loop until the window is closed, then ends the process.
  [[noreturn]] virtual void run() = 0;
};

// Called once on the main thread after the window exists.
using SetupHook = std::function<Status(Application&)>;

class Builder {
 public:
  template <class T>
  Builder& manage(std::shared_ptr<T> value) {
    state_->put<T>(std::move(value));
    return *this;
  }
  Builder& setup(SetupHook hook) {
    setup_ = std::move(hook);
    return *this;
  }
  Builder& invoke_handler(InvokeHandler handler) {
    invoke_ = std::move(handler);
    return *this;
  }
  // Makes the toolkit ready and the application from the context; the window
  // itself is created when run() starts.
  Result<std::unique_ptr<Application>> build(AppContext context);

 private:
  std::shared_ptr<ManagedState> state_ = std::make_shared<ManagedState>();
  SetupHook setup_;
  InvokeHandler invoke_;
};

// The host's own answer texts (pt-BR, like everything the user may see).
std::string command_not_found_text(const std::string& command);
std::string missing_argument_text(const std::string& command, const std::string& key);
std::string invalid_argument_text(const std::string& command, const std::string& key,
                                  const std::string& reader_error);
std::string arguments_not_object_text(const std::string& command);

}  // namespace velmora::host
