// The host over GTK 3 and WebKitGTK 4.1: one window, its web view showing the
// embedded assets under the host's own scheme, the command channel and the
// events. Every GTK and WebKit call happens on the main thread; work that
// arrives from other threads is carried there with g_idle_add.

#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>

#include "platform/webview/asset_server.hpp"
#include "platform/webview/host.hpp"
#include "platform/webview/script_interface.hpp"

// AddressSanitizer builds (gcc names it one way, clang the other).
#if defined(__SANITIZE_ADDRESS__)
#define VELMORA_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VELMORA_ADDRESS_SANITIZER 1
#endif
#endif
#ifdef VELMORA_ADDRESS_SANITIZER
#include <sanitizer/lsan_interface.h>
#endif

namespace velmora::host {

namespace {

using nlohmann::json;

#ifdef VELMORA_ADDRESS_SANITIZER
// A new web view leaves a few small objects of WebKit's own where the leak
// checker cannot follow them; what WebKit allocates while it builds the view
// is kept out of the leak check.
using WebKitOwnAllocations = __lsan::ScopedDisabler;
#else
struct WebKitOwnAllocations {};
#endif

// Texts the page may see when the host itself refuses or gives up on a call.
constexpr const char* kNoAnswerText = "O comando terminou sem resposta.";
constexpr const char* kInvalidAnswerText = "O comando respondeu com um valor inv\u00e1lido.";
constexpr const char* kMalformedMessageText = "Mensagem inv\u00e1lida recebida da p\u00e1gina.";
constexpr const char* kForeignOriginText =
    "Chamada recusada: apenas o conte\u00fado do pr\u00f3prio launcher pode usar o launcher.";
constexpr const char* kWindowGoneText = "A janela do launcher n\u00e3o est\u00e1 aberta.";

// A text as a JSON string literal; bytes that are not UTF-8 become U+FFFD
// rather than an exception.
std::string json_string(std::string_view text) {
  return json(std::string(text)).dump(-1, ' ', false, json::error_handler_t::replace);
}

std::string operation_refused_text(const std::string& operation) {
  return "Opera\u00e7\u00e3o do launcher n\u00e3o permitida: \"" + operation + "\".";
}

std::string arguments_not_object_text(const std::string& command) {
  return "Os argumentos do comando \"" + command + "\" precisam ser um objeto.";
}

// Runs `work` on the main thread, later, whatever thread asks.
void on_main_thread(std::function<void()> work) {
  auto* heap = new std::function<void()>(std::move(work));
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      heap, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

bool is_own_origin(const char* uri) {
  if (!uri) return false;
  std::string_view text(uri);
  if (!text.starts_with(kAssetOrigin)) return false;
  text.remove_prefix(kAssetOrigin.size());
  return text.empty() || text.front() == '/' || text.front() == '?' || text.front() == '#';
}

// A JavaScript context of the UI process, used only to build reply values;
// WebKit copies them over to the page.
JSCContext* reply_context() {
  static JSCContext* context = jsc_context_new();
  return context;
}

// Answers one message of the page, on the main thread. The reply envelope
// lets the page's promise reject with any JSON value, not only a text.
void send_reply(WebKitScriptMessageReply* reply, bool ok, const std::string& value_json) {
  std::string value = value_json.empty() ? "null" : value_json;
  if (!json::accept(value)) {
    ok = false;
    value = json_string(kInvalidAnswerText);
  }
  // Sent as JSON text that the page parses: a value built here would reach
  // the page with its object keys reordered.
  std::string envelope =
      std::string(ok ? "{\"ok\":true,\"value\":" : "{\"ok\":false,\"error\":") + value + "}";
  JSCValue* result = jsc_value_new_string(reply_context(), envelope.c_str());
  webkit_script_message_reply_return_value(reply, result);
  g_object_unref(result);
}

// Benchmark tooling only (tools/bench/startup): with VELMORA_STARTUP_TRACE=1
// the moment of the page's first message goes to the standard error stream.
void trace_first_message() {
  static bool done = false;
  if (done) return;
  done = true;
  const char* flag = std::getenv("VELMORA_STARTUP_TRACE");
  if (!flag || std::strcmp(flag, "1") != 0) return;
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  std::fprintf(stderr, "startup-trace first-page-message %lld\n",
               static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
  std::fflush(stderr);
}

// What the main thread and the event sinks share about the window.
struct WindowState {
  std::mutex mutex;
  bool open = false;  // guarded; `view` itself is read on the main thread only
  WebKitWebView* view = nullptr;

  // Main thread only. Events sent while the page is still loading wait for it:
  // the start-up check may answer before the page's scripts have subscribed.
  bool page_loaded = false;
  std::deque<std::string> waiting_scripts;
};

// Beyond this many, the oldest waiting events are dropped.
constexpr std::size_t kMaxWaitingEvents = 256;

void run_page_script(WindowState& window, std::string script) {
  WebKitWebView* view = window.view;
  if (!view) return;
  if (!window.page_loaded) {
    if (window.waiting_scripts.size() == kMaxWaitingEvents) window.waiting_scripts.pop_front();
    window.waiting_scripts.push_back(std::move(script));
    return;
  }
  if (!is_own_origin(webkit_web_view_get_uri(view))) return;
  webkit_web_view_evaluate_javascript(view, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
                                      nullptr);
}

class WebViewEventSink final : public EventSink {
 public:
  explicit WebViewEventSink(std::shared_ptr<WindowState> window) : window_(std::move(window)) {}

  Status emit(std::string_view event, std::string payload_json) override {
    if (payload_json.empty()) payload_json = "null";
    if (!json::accept(payload_json))
      return fail("Conte\u00fado inv\u00e1lido para o evento \"" + std::string(event) + "\".");
    {
      std::lock_guard lock(window_->mutex);
      if (!window_->open) return fail(kWindowGoneText);
    }
    // Both texts travel as JSON string literals, so nothing in them can
    // change the script around them.
    std::string script = "window.velmoraHost&&window.velmoraHost.__deliver(" + json_string(event) +
                         "," + json_string(payload_json) + ");";
    on_main_thread([window = window_, script = std::move(script)]() mutable {
      run_page_script(*window, std::move(script));
    });
    return {};
  }

 private:
  std::shared_ptr<WindowState> window_;
};

class ScriptMessageResponder final : public Responder {
 public:
  explicit ScriptMessageResponder(WebKitScriptMessageReply* reply)
      : reply_(webkit_script_message_reply_ref(reply)) {}
  ~ScriptMessageResponder() override {
    // No promise of the page may wait forever.
    settle(false, json_string(kNoAnswerText));
  }
  void resolve(std::string json_text) override { settle(true, std::move(json_text)); }
  void reject(std::string json_text) override { settle(false, std::move(json_text)); }

 private:
  void settle(bool ok, std::string json_text) {
    if (answered_.exchange(true)) return;
    on_main_thread([reply = reply_, ok, text = std::move(json_text)] {
      send_reply(reply, ok, text);
      webkit_script_message_reply_unref(reply);
    });
  }

  WebKitScriptMessageReply* reply_;
  std::atomic<bool> answered_{false};
};

class WebKitApplication;

struct ServeJob {
  const AssetTable* assets;
  std::string uri;
  std::optional<ServedAsset> served;
};

class WebKitApplication final : public Application {
 public:
  WebKitApplication(AppContext context, std::shared_ptr<ManagedState> state, SetupHook setup,
                    InvokeHandler invoke)
      : context_(std::move(context)),
        state_(std::move(state)),
        setup_(std::move(setup)),
        invoke_(std::move(invoke)),
        window_state_(std::make_shared<WindowState>()),
        sink_(std::make_shared<WebViewEventSink>(window_state_)) {}

  AppHandle handle() override { return sink_; }
  std::shared_ptr<const ManagedState> state() const override { return state_; }

  [[noreturn]] void run() override {
    if (context_.windows.empty()) die("nenhuma janela configurada");
    config_ = context_.windows.front();
    automation_ = is_automation_mode();

    web_context_ = webkit_web_context_new();
    if (!web_context_) die("o contexto do navegador n\u00e3o p\u00f4de ser criado");
    webkit_web_context_register_uri_scheme(web_context_, std::string(kAssetScheme).c_str(),
                                           &WebKitApplication::on_asset_request, this, nullptr);
    if (automation_) {
      webkit_web_context_set_automation_allowed(web_context_, TRUE);
      g_signal_connect(web_context_, "automation-started",
                       G_CALLBACK(&WebKitApplication::on_automation_started), this);
    }

    WebKitUserContentManager* content = webkit_user_content_manager_new();
    for (const std::string& source : context_.global_scripts) {
      WebKitUserScript* script =
          webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                 WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
      webkit_user_content_manager_add_script(content, script);
      webkit_user_script_unref(script);
    }
    g_signal_connect(
        content,
        (std::string("script-message-with-reply-received::") + kMessageHandlerName).c_str(),
        G_CALLBACK(&WebKitApplication::on_script_message), this);
    webkit_user_content_manager_register_script_message_handler_with_reply(
        content, kMessageHandlerName, nullptr);

    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    if (!window_) die("a janela n\u00e3o p\u00f4de ser criada");
    configure_window();

    GtkWidget* view_widget = nullptr;
    {
      [[maybe_unused]] WebKitOwnAllocations webkit_own;
      view_widget = GTK_WIDGET(g_object_new(
          WEBKIT_TYPE_WEB_VIEW, "web-context", web_context_, "user-content-manager", content,
          "is-controlled-by-automation", automation_ ? TRUE : FALSE, nullptr));
    }
    g_object_unref(content);
    if (!view_widget) die("a visualiza\u00e7\u00e3o da p\u00e1gina n\u00e3o p\u00f4de ser criada");
    view_ = WEBKIT_WEB_VIEW(view_widget);
    configure_view();
    gtk_container_add(GTK_CONTAINER(window_), view_widget);

    {
      std::lock_guard lock(window_state_->mutex);
      window_state_->view = view_;
      window_state_->open = true;
    }
    g_signal_connect(window_, "destroy", G_CALLBACK(&WebKitApplication::on_window_destroyed), this);

    std::string start = std::string(kAssetOrigin) + "/" + config_.url;
    webkit_web_view_load_uri(view_, start.c_str());
    if (config_.visible) gtk_widget_show_all(window_);
    if (config_.focus) gtk_window_present(GTK_WINDOW(window_));

    if (setup_) {
      Status status = setup_(*this);
      if (!status) {
        std::fprintf(stderr, "Erro na prepara\u00e7\u00e3o do launcher: %s\n",
                     status.error().c_str());
        std::fflush(stderr);
        std::_Exit(1);
      }
    }

    gtk_main();
    // Worker threads that nobody joins may still be running a command; ending
    // here without static destructors keeps them from racing a teardown.
    std::fflush(nullptr);
#ifdef VELMORA_ADDRESS_SANITIZER
    // _Exit skips the leak checker's exit hook, so a sanitizer build runs it here.
    __lsan_do_leak_check();
#endif
    std::_Exit(0);
  }

 private:
  [[noreturn]] void die(const std::string& what) {
    std::fprintf(stderr, "Erro ao abrir a janela do %s: %s.\n",
                 context_.identity.product_name.c_str(), what.c_str());
    std::fflush(stderr);
    std::_Exit(1);
  }

  static bool is_automation_mode() {
    // Test tooling only: lets WebKitWebDriver drive the window.
    const char* flag = std::getenv("VELMORA_WEBDRIVER");
    return flag && std::strcmp(flag, "1") == 0;
  }

  void configure_window() {
    GtkWindow* window = GTK_WINDOW(window_);
    gtk_window_set_title(window, config_.title.c_str());
    gtk_window_set_default_size(window, config_.width, config_.height);
    if (config_.min_width || config_.min_height) {
      GdkGeometry geometry{};
      geometry.min_width = config_.min_width.value_or(0);
      geometry.min_height = config_.min_height.value_or(0);
      gtk_window_set_geometry_hints(window, nullptr, &geometry, GDK_HINT_MIN_SIZE);
    }
    gtk_window_set_resizable(window, config_.resizable);
    gtk_window_set_decorated(window, config_.decorations);
    gtk_window_set_deletable(window, config_.closable);
    gtk_window_set_type_hint(window, GDK_WINDOW_TYPE_HINT_NORMAL);
    gtk_window_set_skip_taskbar_hint(window, FALSE);
    gtk_window_set_accept_focus(window, TRUE);
    gtk_window_set_focus_on_map(window, config_.focus);
    if (context_.default_icon) set_icon(*context_.default_icon);

    if (config_.drag_drop_enabled) {
      // Files dropped on the window stop at the host: the page sees no drop.
      static GtkTargetEntry targets[] = {{const_cast<gchar*>("text/uri-list"), 0, 0}};
      gtk_drag_dest_set(window_, GTK_DEST_DEFAULT_ALL, targets, 1, GDK_ACTION_COPY);
    }
  }

  void set_icon(const Icon& icon) {
    if (icon.width <= 0 || icon.height <= 0 ||
        icon.rgba.size() != static_cast<std::size_t>(icon.width) * icon.height * 4)
      return;
    GBytes* bytes = g_bytes_new(icon.rgba.data(), icon.rgba.size());
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, icon.width,
                                                  icon.height, icon.width * 4);
    g_bytes_unref(bytes);
    if (!pixbuf) return;
    gtk_window_set_icon(GTK_WINDOW(window_), pixbuf);
    g_object_unref(pixbuf);
  }

  void configure_view() {
    WebKitSettings* settings = webkit_web_view_get_settings(view_);
    webkit_settings_set_enable_javascript(settings, TRUE);
    webkit_settings_set_zoom_text_only(settings, FALSE);
    webkit_web_view_set_zoom_level(view_, 1.0);

    g_signal_connect(view_, "decide-policy", G_CALLBACK(&WebKitApplication::on_decide_policy),
                     this);
    g_signal_connect(view_, "scroll-event", G_CALLBACK(&WebKitApplication::on_scroll), nullptr);
    g_signal_connect(view_, "load-changed", G_CALLBACK(&WebKitApplication::on_load_changed),
                     this);
    g_signal_connect(view_, "notify::zoom-level", G_CALLBACK(&WebKitApplication::on_zoom_changed),
                     nullptr);
    // A page's window.close() closes nothing; only the driver of the window
    // tests may close it that way.
    if (automation_)
      g_signal_connect(view_, "close", G_CALLBACK(&WebKitApplication::on_view_close), this);
    if (config_.drag_drop_enabled) gtk_drag_dest_unset(GTK_WIDGET(view_));
  }

  // --- signals --------------------------------------------------------------

  // Events wait while a page loads, and reach it once its scripts have run.
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent load_event, gpointer self_ptr) {
    WindowState& window = *static_cast<WebKitApplication*>(self_ptr)->window_state_;
    if (load_event == WEBKIT_LOAD_STARTED) {
      window.page_loaded = false;
    } else if (load_event == WEBKIT_LOAD_FINISHED) {
      window.page_loaded = true;
      std::deque<std::string> waiting;
      waiting.swap(window.waiting_scripts);
      for (std::string& script : waiting) run_page_script(window, std::move(script));
    }
  }

  static void on_window_destroyed(GtkWidget*, gpointer self_ptr) {
    auto* self = static_cast<WebKitApplication*>(self_ptr);
    {
      std::lock_guard lock(self->window_state_->mutex);
      self->window_state_->open = false;
      self->window_state_->view = nullptr;
    }
    self->view_ = nullptr;
    gtk_main_quit();
  }

  static void on_view_close(WebKitWebView*, gpointer self_ptr) {
    auto* self = static_cast<WebKitApplication*>(self_ptr);
    if (self->window_) gtk_widget_destroy(self->window_);
  }

  // Ctrl with the wheel would zoom the page; page zoom is off.
  static gboolean on_scroll(GtkWidget*, GdkEventScroll* event, gpointer) {
    return (event->state & GDK_CONTROL_MASK) ? TRUE : FALSE;
  }

  static void on_zoom_changed(WebKitWebView* view, GParamSpec*, gpointer) {
    if (webkit_web_view_get_zoom_level(view) != 1.0) webkit_web_view_set_zoom_level(view, 1.0);
  }

  // The view shows only the launcher's own content: navigation elsewhere and
  // new windows open nothing.
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer) {
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
        WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    // about:blank and about:srcdoc frames carry the origin of the page that made them.
    if (is_own_origin(uri) ||
        (uri && (std::strcmp(uri, "about:blank") == 0 || std::strcmp(uri, "about:srcdoc") == 0))) {
      webkit_policy_decision_use(decision);
    } else {
      webkit_policy_decision_ignore(decision);
    }
    return TRUE;
  }

  static void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session,
                                    gpointer self_ptr) {
    auto* self = static_cast<WebKitApplication*>(self_ptr);
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, self->context_.identity.product_name.c_str());
    webkit_application_info_set_version(info, static_cast<guint64>(self->context_.package.major),
                                        static_cast<guint64>(self->context_.package.minor),
                                        static_cast<guint64>(self->context_.package.patch));
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    g_signal_connect(session, "create-web-view",
                     G_CALLBACK(+[](WebKitAutomationSession*, gpointer data) -> WebKitWebView* {
                       return static_cast<WebKitApplication*>(data)->view_;
                     }),
                     self);
  }

  // --- the embedded assets --------------------------------------------------

  static void on_asset_request(WebKitURISchemeRequest* request, gpointer self_ptr) {
    auto* self = static_cast<WebKitApplication*>(self_ptr);
    const char* uri = webkit_uri_scheme_request_get_uri(request);
    if (!is_own_origin(uri)) {
      fail_request(request);
      return;
    }
    // Decompressing a cover takes a few milliseconds: done off the main thread.
    auto* job = new ServeJob{&self->context_.assets, uri, std::nullopt};
    GTask* task =
        g_task_new(nullptr, nullptr, &WebKitApplication::on_asset_served, g_object_ref(request));
    g_task_set_task_data(task, job, [](gpointer data) { delete static_cast<ServeJob*>(data); });
    g_task_run_in_thread(task, [](GTask* t, gpointer, gpointer data, GCancellable*) {
      auto* work = static_cast<ServeJob*>(data);
      work->served = serve_asset(*work->assets, work->uri);
      g_task_return_boolean(t, TRUE);
    });
    g_object_unref(task);
  }

  static void on_asset_served(GObject*, GAsyncResult* result, gpointer request_ptr) {
    auto* request = static_cast<WebKitURISchemeRequest*>(request_ptr);
    auto* job = static_cast<ServeJob*>(g_task_get_task_data(G_TASK(result)));
    if (!job->served) {
      fail_request(request);
      g_object_unref(request);
      return;
    }
    auto* bytes = new std::vector<std::uint8_t>(std::move(job->served->bytes));
    GBytes* data = g_bytes_new_with_free_func(
        bytes->data(), bytes->size(),
        [](gpointer owner) { delete static_cast<std::vector<std::uint8_t>*>(owner); }, bytes);
    gsize size = g_bytes_get_size(data);
    GInputStream* stream = g_memory_input_stream_new_from_bytes(data);
    g_bytes_unref(data);

    WebKitURISchemeResponse* response =
        webkit_uri_scheme_response_new(stream, static_cast<gint64>(size));
    g_object_unref(stream);
    webkit_uri_scheme_response_set_status(response, 200, nullptr);
    webkit_uri_scheme_response_set_content_type(response, job->served->content_type.c_str());
    // fetch() reads the type from the headers only. No other header is sent:
    // the page's own policy is the only one.
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Type", job->served->content_type.c_str());
    webkit_uri_scheme_response_set_http_headers(response, headers);
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(request);
  }

  static void fail_request(WebKitURISchemeRequest* request) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
  }

  // --- the page's messages ----------------------------------------------------

  static gboolean on_script_message(WebKitUserContentManager*, JSCValue* value,
                                    WebKitScriptMessageReply* reply, gpointer self_ptr) {
    auto* self = static_cast<WebKitApplication*>(self_ptr);
    self->handle_message(value, reply);
    return TRUE;
  }

  void handle_message(JSCValue* value, WebKitScriptMessageReply* reply) {
    trace_first_message();
    auto refuse = [&](const std::string& text) { send_reply(reply, false, json_string(text)); };

    // The channel exists in every frame of the view; only our own page may use it.
    if (!view_ || !is_own_origin(webkit_web_view_get_uri(view_))) return refuse(kForeignOriginText);
    if (!jsc_value_is_string(value)) return refuse(kMalformedMessageText);
    gchar* text = jsc_value_to_string(value);
    json message = json::parse(text ? text : "", nullptr, false);
    g_free(text);
    if (!message.is_object() || !message.contains("kind") || !message["kind"].is_string())
      return refuse(kMalformedMessageText);
    const std::string kind = message["kind"].get<std::string>();

    if (kind == "invoke") {
      if (!message.contains("command") || !message["command"].is_string())
        return refuse(kMalformedMessageText);
      Invocation invocation;
      invocation.command = message["command"].get<std::string>();
      if (message.contains("args") && !message["args"].is_null()) {
        if (!message["args"].is_object())
          return refuse(arguments_not_object_text(invocation.command));
        invocation.arguments = std::move(message["args"]);
      }
      invocation.app = sink_;
      invocation.state = state_;
      invocation.responder = std::make_unique<ScriptMessageResponder>(reply);
      bool taken = invoke_ && invoke_(invocation);
      if (!taken && invocation.responder)
        invocation.responder->reject(json_string(command_not_found_text(invocation.command)));
      return;
    }

    // Built-in host operations: only those the permissions name, for our window.
    const std::string operation = "event:" + kind;
    const Permissions& permissions = context_.permissions;
    bool allowed = (kind == "listen" || kind == "unlisten") &&
                   permissions.window_label == config_.label &&
                   permissions.allowed.count(operation) > 0;
    if (!allowed) return refuse(operation_refused_text(kind));
    if (!message.contains("event") || !message["event"].is_string())
      return refuse(kMalformedMessageText);
    // Events go to the page whether or not it listens; the page's own table
    // of listeners decides who sees them.
    send_reply(reply, true, "null");
  }

  AppContext context_;
  std::shared_ptr<ManagedState> state_;
  SetupHook setup_;
  InvokeHandler invoke_;
  std::shared_ptr<WindowState> window_state_;
  AppHandle sink_;

  WindowConfig config_;
  bool automation_ = false;
  WebKitWebContext* web_context_ = nullptr;
  GtkWidget* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
};

}  // namespace

Result<std::unique_ptr<Application>> Builder::build(AppContext context) {
  if (!g_get_prgname()) g_set_prgname(context.package.package_name.c_str());
  g_set_application_name(context.identity.product_name.c_str());
  if (!gtk_init_check(nullptr, nullptr)) {
    const char* display = std::getenv("DISPLAY");
    return fail(std::string("n\u00e3o foi poss\u00edvel abrir a tela (DISPLAY=") +
                (display ? display : "") + ")");
  }
  // The window's class is the package name, the same text as its instance
  // name; the desktop entry's StartupWMClass names it (GDK would otherwise
  // capitalise the program name).
  gdk_set_program_class(context.package.package_name.c_str());
  std::unique_ptr<Application> app = std::make_unique<WebKitApplication>(
      std::move(context), state_, std::move(setup_), std::move(invoke_));
  return app;
}

}  // namespace velmora::host
