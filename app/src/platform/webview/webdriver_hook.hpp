#pragma once

// Test tooling, not a setting: with VELMORA_WEBDRIVER=1 in the environment
// WebKitWebDriver may drive the window (the window tests in app/tests/gui).
// Without it the host never creates this, and nothing of it runs.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>

#include "platform/webview/app_context.hpp"

namespace velmora::host {

class WebDriverHook {
 public:
  // Nothing unless VELMORA_WEBDRIVER=1; otherwise allows automation on
  // `web_context`, whose sessions then get the view that drive() names.
  static std::unique_ptr<WebDriverHook> from_environment(WebKitWebContext* web_context,
                                                         const AppContext& context);

  // The view, made controlled by automation, and its window: the driver's
  // sessions get this view, and the page's window.close() closes the window,
  // as a driver expects.
  void drive(GtkWidget* window, WebKitWebView* view);

 private:
  explicit WebDriverHook(const AppContext& context) : context_(context) {}

  static void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session,
                                    gpointer self);

  const AppContext& context_;
  GtkWidget* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
};

}  // namespace velmora::host
