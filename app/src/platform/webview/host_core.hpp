#pragma once

// The host's protocol with the page, apart from any web engine: the message
// kinds and their answers, the origin rule, the built-in operations the
// permissions allow, the events and their wait while a page loads. An engine
// backend (gtk_host.cpp over WebKitGTK) carries messages in and answers and
// scripts out; everything it decides with comes from here.

#include <atomic>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/event_sink.hpp"
#include "platform/result.hpp"
#include "platform/webview/host.hpp"

namespace velmora::host {

// A text as a JSON string literal; bytes that are not UTF-8 become U+FFFD
// rather than an exception.
std::string json_string(std::string_view text);

// The page's origin is ours: "velmora://app", then nothing, "/", "?" or "#".
bool is_own_origin(std::string_view uri);

// Where the view may go: our own origin, and the about:blank and about:srcdoc
// frames that carry the origin of the page that made them.
bool may_navigate_to(std::string_view uri);

// The answer to one message of the page, as the JSON text the page's script
// parses and unwraps: {"ok":true,"value":…} or {"ok":false,"error":…}. Text
// rather than an engine value, because a value built outside the page reaches
// it with its object keys reordered. An empty value is null; one that is not
// JSON turns into an error.
std::string answer_envelope(bool ok, std::string_view value_json);

// Settles one message's answer once, from any thread: the first resolve or
// reject wins, and one destroyed without either rejects, so that no promise
// of the page waits forever. `send` carries the envelope to the page.
class OnceResponder final : public Responder {
 public:
  using Send = std::function<void(std::string envelope)>;
  explicit OnceResponder(Send send) : send_(std::move(send)) {}
  ~OnceResponder() override;
  void resolve(std::string json) override { settle(true, std::move(json)); }
  void reject(std::string json) override { settle(false, std::move(json)); }

 private:
  void settle(bool ok, std::string json);

  Send send_;
  std::atomic<bool> answered_{false};
};

// The events of the back end, sendable from any thread. A payload must be
// JSON and the window open; the script that hands the event to the page goes
// to `post`, which carries it to the engine's thread.
class ScriptEventSink final : public EventSink {
 public:
  using Post = std::function<void(std::string script)>;
  explicit ScriptEventSink(Post post) : post_(std::move(post)) {}
  Status emit(std::string_view event, std::string payload_json) override;
  void set_window_open(bool open);

 private:
  Post post_;
  std::mutex mutex_;
  bool open_ = false;  // guarded by mutex_
};

// Event scripts wait while a page loads and reach it once its scripts have
// run: the start-up check may answer before the page has subscribed. Beyond
// kMaxWaiting the oldest waiting ones are dropped. One thread only.
class PageEventQueue {
 public:
  static constexpr std::size_t kMaxWaiting = 256;

  // The script when it may run now; nothing when it waits for the page.
  std::optional<std::string> offer(std::string script);
  void load_started() { page_loaded_ = false; }
  // The page has loaded: what waited, oldest first, to run now.
  std::deque<std::string> load_finished();

 private:
  bool page_loaded_ = false;
  std::deque<std::string> waiting_;
};

// The key that marks the messages of the page's own top-level document. The
// message channel is open to every frame of the view, including frames the
// page makes for other content; the key is not: the host's script keeps it
// in its own closure, in the top frame only, made afresh for each load.
// While a load is under way the document still shown keeps its key, so both
// count until the new document stands in the top frame. One thread only.
class PageKeys {
 public:
  // A load of the top frame starts: the key that its document will carry.
  Result<std::string> load_started();
  // That document now stands in the top frame; the older key no longer counts.
  void load_committed();
  bool accepts(std::string_view key) const;

 private:
  std::string current_;  // the document in the top frame
  std::string pending_;  // the document of the load under way
};

// A fresh key: 32 bytes of the kernel's random source, as hex.
Result<std::string> new_page_key();

// The script that runs at document start of the top frame, for one load: a
// global script is a function expression, called here with that load's key.
std::string page_script(std::string_view global_script, std::string_view key);

// The page's messages: JSON text {"key":…,"kind":"invoke","command":…,"args":{…}},
// {"key":…,"kind":"listen","event":…} or {"key":…,"kind":"unlisten","event":…},
// taken only while the view shows our own origin and only with the key of the
// top frame's document (`keys()`); any other message gets no answer at all.
// Commands go to the invoke handler with their arguments as the page gave
// them; the built-in operations are only those the permissions name for our
// window.
class PageMessages {
 public:
  PageMessages(Permissions permissions, std::string window_label, InvokeHandler invoke,
               AppHandle app, std::shared_ptr<const ManagedState> state)
      : permissions_(std::move(permissions)),
        window_label_(std::move(window_label)),
        invoke_(std::move(invoke)),
        app_(std::move(app)),
        state_(std::move(state)) {}

  PageKeys& keys() { return keys_; }

  // Takes one message. `page_uri` is the address the view shows (empty when
  // there is none), `text` the message when it is a string. Returns the
  // envelope to answer with at once, or nothing: when a command took the
  // message over (`responder` then makes its answer, once), and when the
  // message is not the page's own (it is left unanswered).
  std::optional<std::string> handle(std::string_view page_uri,
                                    const std::optional<std::string>& text,
                                    const std::function<std::unique_ptr<Responder>()>& responder);

 private:
  Permissions permissions_;
  std::string window_label_;
  InvokeHandler invoke_;
  AppHandle app_;
  std::shared_ptr<const ManagedState> state_;
  PageKeys keys_;
};

}  // namespace velmora::host
