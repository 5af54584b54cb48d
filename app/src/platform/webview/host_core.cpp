#include "platform/webview/host_core.hpp"

#include <openssl/crypto.h>
#include <sys/random.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <utility>

#include "platform/os_error.hpp"
#include "platform/webview/script_interface.hpp"

namespace velmora::host {

namespace {

using nlohmann::json;

// Texts the page may see when the host itself refuses or gives up on a call.
constexpr const char* kNoAnswerText = "O comando terminou sem resposta.";
constexpr const char* kInvalidAnswerText = "O comando respondeu com um valor inv\u00e1lido.";
constexpr const char* kMalformedMessageText = "Mensagem inv\u00e1lida recebida da p\u00e1gina.";
constexpr const char* kWindowGoneText = "A janela do launcher n\u00e3o est\u00e1 aberta.";

std::string operation_refused_text(const std::string& operation) {
  return "Opera\u00e7\u00e3o do launcher n\u00e3o permitida: \"" + operation + "\".";
}

std::string refusal(std::string_view text) {
  return answer_envelope(false, json_string(text));
}

// Compares in a time that does not depend on where the texts first differ, so
// that answering times tell a sender nothing about the key.
bool same_key(std::string_view a, std::string_view b) {
  return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace

std::string json_string(std::string_view text) {
  return json(std::string(text)).dump(-1, ' ', false, json::error_handler_t::replace);
}

bool is_own_origin(std::string_view uri) {
  if (!uri.starts_with(kAssetOrigin)) return false;
  uri.remove_prefix(kAssetOrigin.size());
  return uri.empty() || uri.front() == '/' || uri.front() == '?' || uri.front() == '#';
}

bool may_navigate_to(std::string_view uri) {
  return is_own_origin(uri) || uri == "about:blank" || uri == "about:srcdoc";
}

std::string answer_envelope(bool ok, std::string_view value_json) {
  std::string value = value_json.empty() ? "null" : std::string(value_json);
  if (!json::accept(value)) {
    ok = false;
    value = json_string(kInvalidAnswerText);
  }
  return std::string(ok ? "{\"ok\":true,\"value\":" : "{\"ok\":false,\"error\":") + value + "}";
}

OnceResponder::~OnceResponder() {
  settle(false, json_string(kNoAnswerText));
}

void OnceResponder::settle(bool ok, std::string json_text) {
  if (answered_.exchange(true)) return;
  send_(answer_envelope(ok, json_text));
}

Status ScriptEventSink::emit(std::string_view event, std::string payload_json) {
  if (payload_json.empty()) payload_json = "null";
  if (!json::accept(payload_json))
    return fail("Conte\u00fado inv\u00e1lido para o evento \"" + std::string(event) + "\".");
  {
    std::lock_guard lock(mutex_);
    if (!open_) return fail(kWindowGoneText);
  }
  // Both texts travel as JSON string literals, so nothing in them can change
  // the script around them.
  post_("window.velmoraHost&&window.velmoraHost.__deliver(" + json_string(event) + "," +
        json_string(payload_json) + ");");
  return {};
}

void ScriptEventSink::set_window_open(bool open) {
  std::lock_guard lock(mutex_);
  open_ = open;
}

std::optional<std::string> PageEventQueue::offer(std::string script) {
  if (!holding_) return script;
  if (waiting_.size() == kMaxWaiting) waiting_.pop_front();
  waiting_.push_back(std::move(script));
  return std::nullopt;
}

void PageEventQueue::load_started() {
  ++load_;
  loading_ = true;
  holding_ = true;
  open_.clear();
}

std::deque<std::string> PageEventQueue::load_finished() {
  loading_ = false;
  return release_if_answered();
}

PageEventQueue::Call PageEventQueue::call_taken() {
  if (!loading_) return kNoCall;
  Call call = ++last_call_;
  open_.insert(call);
  return call;
}

std::deque<std::string> PageEventQueue::call_answered(Call call) {
  // A call of an earlier load, one that held nothing, or one answered twice
  // is no longer in the set.
  if (open_.erase(call) == 0) return {};
  return release_if_answered();
}

std::deque<std::string> PageEventQueue::answer_wait_over(std::uint64_t load) {
  if (load != load_ || !waits_for_answers()) return {};
  return release();
}

std::deque<std::string> PageEventQueue::release_if_answered() {
  if (!waits_for_answers() || !open_.empty()) return {};
  return release();
}

std::deque<std::string> PageEventQueue::release() {
  holding_ = false;
  open_.clear();
  std::deque<std::string> waiting;
  waiting.swap(waiting_);
  return waiting;
}

Result<std::string> new_page_key() {
  std::array<std::uint8_t, 32> bytes{};
  std::size_t filled = 0;
  while (filled < bytes.size()) {
    ssize_t got = getrandom(bytes.data() + filled, bytes.size() - filled, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      return last_os_failure();
    }
    filled += static_cast<std::size_t>(got);
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string key;
  key.reserve(bytes.size() * 2);
  for (std::uint8_t byte : bytes) {
    key.push_back(kHex[byte >> 4]);
    key.push_back(kHex[byte & 0x0f]);
  }
  return key;
}

Result<std::string> PageKeys::load_started() {
  Result<std::string> key = new_page_key();
  if (key) pending_ = *key;
  return key;
}

void PageKeys::load_committed() {
  // A load that never got its document (a failed or replaced one) leaves a
  // key that no document holds; the next commit drops it all the same.
  current_ = std::move(pending_);
  pending_.clear();
}

bool PageKeys::accepts(std::string_view key) const {
  bool current = !current_.empty() && same_key(key, current_);
  bool pending = !pending_.empty() && same_key(key, pending_);
  return current || pending;
}

std::string page_script(std::string_view global_script, std::string_view key) {
  return "(" + std::string(global_script) + ")(" + json_string(key) + ");";
}

std::optional<std::string> PageMessages::handle(
    std::string_view page_uri, const std::optional<std::string>& text,
    const std::function<std::unique_ptr<Responder>()>& responder) {
  // The channel exists in every frame of the view; only the top frame's own
  // document may use it. Anything else learns nothing, not even a refusal.
  if (!is_own_origin(page_uri) || !text) return std::nullopt;
  json message = json::parse(*text, nullptr, false);
  if (!message.is_object()) return std::nullopt;
  auto key = message.find("key");
  if (key == message.end() || !key->is_string() ||
      !keys_.accepts(key->get_ref<const std::string&>()))
    return std::nullopt;
  if (!message.contains("kind") || !message["kind"].is_string())
    return refusal(kMalformedMessageText);
  const std::string kind = message["kind"].get<std::string>();

  if (kind == "invoke") {
    if (!message.contains("command") || !message["command"].is_string())
      return refusal(kMalformedMessageText);
    Invocation invocation;
    invocation.command = message["command"].get<std::string>();
    // Arguments that are no object are the handler's to refuse, once it
    // knows the command: an unknown name is the first thing to report.
    if (message.contains("args") && !message["args"].is_null())
      invocation.arguments = std::move(message["args"]);
    invocation.app = app_;
    invocation.state = state_;
    invocation.responder = responder();
    bool taken = invoke_ && invoke_(invocation);
    if (!taken && invocation.responder)
      invocation.responder->reject(json_string(command_not_found_text(invocation.command)));
    return std::nullopt;
  }

  // Built-in host operations: only those the permissions name, for our window.
  const std::string operation = "event:" + kind;
  bool allowed = (kind == "listen" || kind == "unlisten") &&
                 permissions_.window_label == window_label_ &&
                 permissions_.allowed.count(operation) > 0;
  if (!allowed) return refusal(operation_refused_text(kind));
  if (!message.contains("event") || !message["event"].is_string())
    return refusal(kMalformedMessageText);
  // Events go to the page whether or not it listens; the page's own table of
  // listeners decides who sees them.
  return answer_envelope(true, "null");
}

}  // namespace velmora::host
