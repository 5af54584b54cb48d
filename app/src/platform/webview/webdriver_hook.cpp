/*
 * Lets WebDriver sessions control the existing view when the environment asks for it. The
 * context's signal leads to each session's setup, whose handler returns the view stored by
 * drive(), so drive() must run before a session asks for one.
 */
#include "platform/webview/webdriver_hook.hpp"

#include <cstdlib>
#include <cstring>

namespace velmora::host {

std::unique_ptr<WebDriverHook> WebDriverHook::from_environment(WebKitWebContext* web_context,
                                                               const AppContext& context) {
  const char* flag = std::getenv("VELMORA_WEBDRIVER");
  // Exact match only: unset, empty or "true" all give null.
  if (!flag || std::strcmp(flag, "1") != 0) return nullptr;
  // The constructor is private, so std::make_unique could not call it.
  std::unique_ptr<WebDriverHook> hook(new WebDriverHook(context));
  webkit_web_context_set_automation_allowed(web_context, TRUE);
  // The signal holds a bare pointer, so the hook must outlive any emission from the context.
  g_signal_connect(web_context, "automation-started",
                   G_CALLBACK(&WebDriverHook::on_automation_started), hook.get());
  return hook;
}

void WebDriverHook::drive(GtkWidget* window, WebKitWebView* view) {
  window_ = window;
  view_ = view;
  g_signal_connect(view, "close", G_CALLBACK(+[](WebKitWebView*, gpointer self) {
                     auto* hook = static_cast<WebDriverHook*>(self);
                     if (hook->window_) gtk_widget_destroy(hook->window_);
                   }),
                   this);
  // Destroying the window clears both pointers, so a later "close" does nothing and a later
  // session gets a null view.
  g_signal_connect(window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer self) {
                     auto* hook = static_cast<WebDriverHook*>(self);
                     hook->window_ = nullptr;
                     hook->view_ = nullptr;
                   }),
                   this);
}

void WebDriverHook::on_automation_started(WebKitWebContext*, WebKitAutomationSession* session,
                                          gpointer self) {
  auto* hook = static_cast<WebDriverHook*>(self);
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, hook->context_.identity.product_name.c_str());
  webkit_application_info_set_version(info, static_cast<guint64>(hook->context_.package.major),
                                      static_cast<guint64>(hook->context_.package.minor),
                                      static_cast<guint64>(hook->context_.package.patch));
  webkit_automation_session_set_application_info(session, info);
  // The session keeps its own reference; this drops the one from webkit_application_info_new().
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view",
                   G_CALLBACK(+[](WebKitAutomationSession*, gpointer data) -> WebKitWebView* {
                     return static_cast<WebDriverHook*>(data)->view_;
                   }),
                   hook);
}

}  // namespace velmora::host
