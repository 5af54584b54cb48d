// The dispatcher when the system gives no thread for a command's task: a
// program of its own, so that the task runtime's pool is this file's alone.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "main/dispatcher.hpp"
#include "platform/os_error.hpp"
#include "support/temporary_folder.hpp"
#include "support/thread_refusal.hpp"
#include "test_invocation.hpp"

namespace velmora {
namespace {

using testing::Answer;

TEST(DispatcherWithoutThreads, ACommandWithNoThreadStillAnswersWithTheSystemsText) {
  if (!testing::ThreadRefusal::available())
    GTEST_SKIP() << "the sanitizers do not run under a lowered address-space limit";
  testing::TemporaryFolder data;
  testing::TestHost host(data.path());
  testing::BusyWorkers busy;

  std::optional<Answer> plain;
  std::optional<Answer> with_argument;
  {
    testing::ThreadRefusal refusal;
    ASSERT_TRUE(refusal.active());
    plain = host.invoke("launcher_update_state");
    with_argument = host.invoke("install_game", {{"id", "zerlin"}});
  }
  const std::string expected = nlohmann::json(os_error_text(EAGAIN)).dump();
  for (const std::optional<Answer>& answer : {plain, with_argument}) {
    ASSERT_TRUE(answer);  // the name was known
    EXPECT_FALSE(answer->resolved);
    EXPECT_EQ(answer->json, expected);
    EXPECT_EQ(answer->settle_count, 1);
  }
  // Nothing of the refused install ran.
  EXPECT_FALSE(std::filesystem::exists(data.path() / "games"));
  EXPECT_FALSE(std::filesystem::exists(data.path() / "downloads"));

  // The process goes on, and so do the commands once threads are there again.
  std::optional<Answer> later = host.invoke("launcher_update_state");
  ASSERT_TRUE(later);
  EXPECT_TRUE(later->resolved);
}

TEST(DispatcherWithoutThreads, AnUnknownNameIsStillTheHostsToAnswer) {
  if (!testing::ThreadRefusal::available())
    GTEST_SKIP() << "the sanitizers do not run under a lowered address-space limit";
  testing::TemporaryFolder data;
  testing::TestHost host(data.path());
  testing::BusyWorkers busy;
  testing::ThreadRefusal refusal;
  ASSERT_TRUE(refusal.active());
  bool known = host.invoke("zzz").has_value();
  refusal.restore();
  EXPECT_FALSE(known);
}

}  // namespace
}  // namespace velmora
