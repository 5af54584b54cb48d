/*
 * Turns the path into a URI and has GIO launch the desktop's default program for it, passing on
 * GIO's message on failure; the two deleters release the file object and the URI text on return.
 */
#include "platform/open_with_default.hpp"

#include <gio/gio.h>

#include <memory>
#include <string>

namespace velmora {

namespace {

struct GObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};

struct GFreeText {
  void operator()(gchar* text) const { g_free(text); }
};

}  // namespace

Status open_with_default_program(const std::filesystem::path& file) {
  std::unique_ptr<GFile, GObjectUnref> gfile(g_file_new_for_path(file.c_str()));
  std::unique_ptr<gchar, GFreeText> uri(g_file_get_uri(gfile.get()));
  GError* error = nullptr;
  if (!g_app_info_launch_default_for_uri(uri.get(), nullptr, &error)) {
    std::string message = (error != nullptr && error->message != nullptr)
                              ? std::string(error->message)
                              : std::string("Failed to open ") + uri.get();
    // This frees the error together with its text, so the message is copied out first.
    g_clear_error(&error);
    return fail(std::move(message));
  }
  return {};
}

}  // namespace velmora
