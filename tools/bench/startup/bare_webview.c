/* The bare comparison for the start-up benchmark: a plain WebKitGTK window of
 * the same size showing the same front-end files straight from the folder,
 * with a stand-in of the host's interface whose first call prints the time.
 *
 *   bare_webview <front-end folder>
 */

#include <gtk/gtk.h>
#include <stdio.h>
#include <time.h>
#include <webkit2/webkit2.h>

static const char kInterface[] =
    "window.velmoraHost = { command: { invoke: function (c) {"
    "  window.webkit.messageHandlers.bench.postMessage(String(c));"
    "  return new Promise(function () {}); } },"
    " event: { listen: function () { return Promise.resolve(function () {}); } } };";

static void on_message(WebKitUserContentManager* manager, WebKitJavascriptResult* value,
                       gpointer data) {
  static gboolean seen = FALSE;
  (void)manager, (void)value, (void)data;
  if (seen) return;
  seen = TRUE;
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  fprintf(stderr, "startup-trace first-page-message %lld\n",
          (long long)now.tv_sec * 1000000000LL + now.tv_nsec);
  fflush(stderr);
}

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: bare_webview <front-end folder>\n");
    return 2;
  }
  gtk_init(&argc, &argv);
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  WebKitUserScript* script =
      webkit_user_script_new(kInterface, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, NULL, NULL);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
  g_signal_connect(content, "script-message-received::bench", G_CALLBACK(on_message), NULL);
  webkit_user_content_manager_register_script_message_handler(content, "bench");

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1280, 850);
  GtkWidget* view = webkit_web_view_new_with_user_content_manager(content);
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);

  gchar* index = g_build_filename(argv[1], "index.html", NULL);
  gchar* uri = g_filename_to_uri(index, NULL, NULL);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), uri);
  g_free(uri);
  g_free(index);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
