// The host's WebKitGTK backend, over GTK 3 and WebKitGTK 4.1: one window, its
// web view showing the embedded assets under the host's own scheme, and the
// toolkit's side of the command channel and the events. What the host answers
// and allows is decided in host_core.hpp. Every GTK and WebKit call happens on
// the main thread; work that arrives from other threads is carried there with
// g_idle_add.

#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "platform/webview/asset_server.hpp"
#include "platform/webview/host.hpp"
#include "platform/webview/host_core.hpp"
#include "platform/webview/script_interface.hpp"
#include "platform/webview/webdriver_hook.hpp"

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

#ifdef VELMORA_ADDRESS_SANITIZER
// A new web view leaves a few small objects of WebKit's own where the leak
// checker cannot follow them; what WebKit allocates while it builds the view
// is kept out of the leak check.
using WebKitOwnAllocations = __lsan::ScopedDisabler;
#else
struct WebKitOwnAllocations {};
#endif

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

// A JavaScript context of the UI process, used only to build reply values;
// WebKit copies them over to the page.
JSCContext* reply_context() {
  static JSCContext* context = jsc_context_new();
  return context;
}

// Answers one message of the page, on the main thread.
void send_reply(WebKitScriptMessageReply* reply, const std::string& envelope) {
  JSCValue* result = jsc_value_new_string(reply_context(), envelope.c_str());
  webkit_script_message_reply_return_value(reply, result);
  g_object_unref(result);
}

// The address the view shows; empty when there is none.
std::string_view view_uri(WebKitWebView* view) {
  const char* uri = view ? webkit_web_view_get_uri(view) : nullptr;
  return uri ? std::string_view(uri) : std::string_view();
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

// What the main thread knows of the page: the view and the events that wait
// for it. Main thread only.
struct WindowState {
  WebKitWebView* view = nullptr;
  PageEventQueue events;
};

void run_page_script(WindowState& window, std::string script) {
  if (!window.view) return;
  std::optional<std::string> now = window.events.offer(std::move(script));
  if (!now || !is_own_origin(view_uri(window.view))) return;
  webkit_web_view_evaluate_javascript(window.view, now->c_str(), -1, nullptr, nullptr, nullptr,
                                      nullptr, nullptr);
}

// The events that waited for the page, oldest first. The engine may settle
// the promise of an answer it has carried to the page without running at
// once what the page chained to it; that runs at the latest when the next
// script the host evaluates has ended. A script that does nothing goes
// first, so the page has acted on the answers sent before when the first
// event arrives (without it the start-up events still overtook them).
void run_waiting_scripts(WindowState& window, std::deque<std::string> scripts) {
  if (scripts.empty()) return;
  run_page_script(window, "void 0;");
  for (std::string& script : scripts) run_page_script(window, std::move(script));
}

// The answer of a command's message, carried to the main thread. Events that
// wait for it go after it, so the page sees the answer first.
std::unique_ptr<Responder> message_responder(WebKitScriptMessageReply* reply,
                                             const std::shared_ptr<WindowState>& window) {
  WebKitScriptMessageReply* held = webkit_script_message_reply_ref(reply);
  PageEventQueue::Call call = window->events.call_taken();
  return std::make_unique<OnceResponder>([held, window, call](std::string envelope) {
    on_main_thread([held, window, call, envelope = std::move(envelope)] {
      send_reply(held, envelope);
      webkit_script_message_reply_unref(held);
      run_waiting_scripts(*window, window->events.call_answered(call));
    });
  });
}

// Events of a loaded page that still wait for answers go once the time for
// them is up, whichever call is still open; a newer load has a wait of its own.
void bound_answer_wait(const std::shared_ptr<WindowState>& window) {
  if (!window->events.waits_for_answers()) return;
  struct Wait {
    std::shared_ptr<WindowState> window;
    std::uint64_t load;
  };
  auto* wait = new Wait{window, window->events.load()};
  g_timeout_add_full(
      G_PRIORITY_DEFAULT, static_cast<guint>(PageEventQueue::kAnswerWait.count()),
      [](gpointer data) -> gboolean {
        auto* over = static_cast<Wait*>(data);
        run_waiting_scripts(*over->window, over->window->events.answer_wait_over(over->load));
        return G_SOURCE_REMOVE;
      },
      wait, [](gpointer data) { delete static_cast<Wait*>(data); });
}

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
        sink_(std::make_shared<ScriptEventSink>([window = window_state_](std::string script) {
          on_main_thread([window, script = std::move(script)]() mutable {
            run_page_script(*window, std::move(script));
          });
        })) {}

  AppHandle handle() override { return sink_; }
  std::shared_ptr<const ManagedState> state() const override { return state_; }

  [[noreturn]] void run() override {
    if (context_.windows.empty()) die("nenhuma janela configurada");
    config_ = context_.windows.front();
    messages_.emplace(context_.permissions, config_.label, std::move(invoke_), sink_, state_);

    web_context_ = webkit_web_context_new();
    if (!web_context_) die("o contexto do navegador n\u00e3o p\u00f4de ser criado");
    webkit_web_context_register_uri_scheme(web_context_, std::string(kAssetScheme).c_str(),
                                           &WebKitApplication::on_asset_request, this, nullptr);
    webdriver_ = WebDriverHook::from_environment(web_context_, context_);

    // The global scripts go in afresh with each load of the top frame, each
    // time with that load's key (on_load_changed).
    WebKitUserContentManager* content = webkit_user_content_manager_new();
    content_ = content;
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
          "is-controlled-by-automation", webdriver_ ? TRUE : FALSE, nullptr));
    }
    if (!view_widget) die("a visualiza\u00e7\u00e3o da p\u00e1gina n\u00e3o p\u00f4de ser criada");
    view_ = WEBKIT_WEB_VIEW(view_widget);
    configure_view();
    gtk_container_add(GTK_CONTAINER(window_), view_widget);
    if (webdriver_) webdriver_->drive(window_, view_);

    window_state_->view = view_;
    sink_->set_window_open(true);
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
    // A document brought back from the back/forward cache would hold the key
    // of an earlier load; every document of the view is a fresh load instead.
    webkit_settings_set_enable_page_cache(settings, FALSE);
    webkit_settings_set_zoom_text_only(settings, FALSE);
    webkit_web_view_set_zoom_level(view_, 1.0);

    g_signal_connect(view_, "decide-policy", G_CALLBACK(&WebKitApplication::on_decide_policy),
                     this);
    g_signal_connect(view_, "scroll-event", G_CALLBACK(&WebKitApplication::on_scroll), nullptr);
    g_signal_connect(view_, "load-changed", G_CALLBACK(&WebKitApplication::on_load_changed), this);
    g_signal_connect(view_, "notify::zoom-level", G_CALLBACK(&WebKitApplication::on_zoom_changed),
                     nullptr);
    // A page's window.close() closes nothing: the view's "close" goes
    // unanswered (but for the window tests' driver, webdriver_hook.hpp).
    if (config_.drag_drop_enabled) gtk_drag_dest_unset(GTK_WIDGET(view_));
  }

  // --- signals --------------------------------------------------------------

  // Each load of the top frame gets a key of its own, placed in the host's
  // script before its document exists: the load has only just started in the
  // web process, which is told of the new script before it gets the page's
  // bytes from the scheme handler over the same channel. Events wait while a
  // page loads, and reach it once its scripts have run and the calls they
  // made meanwhile have their answers (PageEventQueue).
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent load_event, gpointer self_ptr) {
    auto* self = static_cast<WebKitApplication*>(self_ptr);
    WindowState& window = *self->window_state_;
    if (load_event == WEBKIT_LOAD_STARTED) {
      self->install_page_scripts();
      window.events.load_started();
    } else if (load_event == WEBKIT_LOAD_COMMITTED) {
      self->messages_->keys().load_committed();
    } else if (load_event == WEBKIT_LOAD_FINISHED) {
      run_waiting_scripts(window, window.events.load_finished());
      bound_answer_wait(self->window_state_);
    }
  }

  void install_page_scripts() {
    Result<std::string> key = messages_->keys().load_started();
    if (!key) die("a chave da p\u00e1gina n\u00e3o p\u00f4de ser criada: " + key.error());
    webkit_user_content_manager_remove_all_scripts(content_);
    for (const std::string& source : context_.global_scripts) {
      std::string text = page_script(source, *key);
      WebKitUserScript* script =
          webkit_user_script_new(text.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                 WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
      webkit_user_content_manager_add_script(content_, script);
      webkit_user_script_unref(script);
    }
  }

  static void on_window_destroyed(GtkWidget*, gpointer self_ptr) {
    auto* self = static_cast<WebKitApplication*>(self_ptr);
    self->sink_->set_window_open(false);
    self->window_state_->view = nullptr;
    self->view_ = nullptr;
    gtk_main_quit();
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
    if (may_navigate_to(uri ? uri : "")) {
      webkit_policy_decision_use(decision);
    } else {
      webkit_policy_decision_ignore(decision);
    }
    return TRUE;
  }

  // --- the embedded assets --------------------------------------------------

  static void on_asset_request(WebKitURISchemeRequest* request, gpointer self_ptr) {
    auto* self = static_cast<WebKitApplication*>(self_ptr);
    const char* uri = webkit_uri_scheme_request_get_uri(request);
    if (!uri || !is_own_origin(uri)) {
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
    std::optional<std::string> text;
    if (jsc_value_is_string(value)) {
      gchar* chars = jsc_value_to_string(value);
      text.emplace(chars ? chars : "");
      g_free(chars);
    }
    std::optional<std::string> answer = messages_->handle(
        view_uri(view_), text, [this, reply] { return message_responder(reply, window_state_); });
    if (answer) send_reply(reply, *answer);
  }

  AppContext context_;
  std::shared_ptr<ManagedState> state_;
  SetupHook setup_;
  InvokeHandler invoke_;
  std::shared_ptr<WindowState> window_state_;
  std::shared_ptr<ScriptEventSink> sink_;

  WindowConfig config_;
  std::optional<PageMessages> messages_;
  std::unique_ptr<WebDriverHook> webdriver_;
  WebKitWebContext* web_context_ = nullptr;
  WebKitUserContentManager* content_ = nullptr;  // kept for the process's life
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
