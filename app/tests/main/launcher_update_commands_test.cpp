#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>

#include "test_invocation.hpp"

namespace velmora {
namespace {

using testing::TestHost;

constexpr const char* kInitialState =
    "{\"phase\":\"idle\",\"message\":\"Launcher atualizado \xC2\xB7 v1.15.0\",\"available\":false}";

TEST(LauncherUpdateCommands, StateIsAlwaysTheInitialOne) {
  TestHost host(std::filesystem::temp_directory_path() / "velmora-launcher-update-unused");
  for (int i = 0; i < 3; ++i) {
    auto answer = host.invoke("launcher_update_state");
    ASSERT_TRUE(answer);
    EXPECT_TRUE(answer->resolved);
    EXPECT_EQ(answer->json, kInitialState);
  }
}

TEST(LauncherUpdateCommands, UpdateIsRefusedOnlyWhileAGameOfThisLauncherRuns) {
  TestHost host(std::filesystem::temp_directory_path() / "velmora-launcher-update-unused");
  auto idle = host.invoke("update_launcher");
  ASSERT_TRUE(idle);
  EXPECT_TRUE(idle->resolved);
  EXPECT_EQ(idle->json, "false");
  EXPECT_EQ(host.invoke("launcher_update_state")->json, kInitialState);

  {
    std::lock_guard lock(host.state->running_games->mutex);
    host.state->running_games->by_id["zerlin"] = 4242;
  }
  auto busy = host.invoke("update_launcher");
  ASSERT_TRUE(busy);
  EXPECT_FALSE(busy->resolved);
  EXPECT_EQ(busy->json, "\"Feche os jogos antes de atualizar o launcher.\"");

  {
    std::lock_guard lock(host.state->running_games->mutex);
    host.state->running_games->by_id.erase("zerlin");
  }
  auto again = host.invoke("update_launcher");
  ASSERT_TRUE(again);
  EXPECT_EQ(again->json, "false");
  EXPECT_EQ(host.invoke("launcher_update_state")->json, kInitialState);
}

}  // namespace
}  // namespace velmora
