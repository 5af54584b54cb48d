// The host before its window exists: build needs only a display.

#include <gtest/gtest.h>

#include <cstdlib>

#include "config/app_context.hpp"
#include "platform/webview/host.hpp"

namespace velmora::host {
namespace {

// A type of the test's own, since managed state is looked up by type.
struct Marker {
  int value = 7;
};

TEST(HostBuild, HandsOutStateAndRefusesEventsWhileNoWindowIsOpen) {
  // Building needs an X display, so a machine without one skips the test and does not fail it.
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display";
  auto app = Builder()
                 .manage(std::make_shared<Marker>())
                 .invoke_handler([](Invocation&) { return false; })
                 .build(app_context(embedded_assets()));
  ASSERT_TRUE(app) << app.error();

  auto marker = app.value()->state()->get<Marker>();
  ASSERT_TRUE(marker);
  EXPECT_EQ(marker->value, 7);
  // A type that was never managed gives an empty result.
  EXPECT_FALSE(app.value()->state()->get<int>());

  AppHandle handle = app.value()->handle();
  Status sent = handle->emit("catalog-changed", "null");
  ASSERT_FALSE(sent);
  EXPECT_EQ(sent.error(), "A janela do launcher n\u00e3o est\u00e1 aberta.");

  // The window is still closed, yet the error is about the content: the payload is checked first.
  Status bad = handle->emit("update-status", "{not json");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error(), "Conte\u00fado inv\u00e1lido para o evento \"update-status\".");
}

}  // namespace
}  // namespace velmora::host
