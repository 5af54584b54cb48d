/*
 * Checks how environment variables are read and set, above all that an empty value stays distinct
 * from an absent variable. The tests that change the variable do so under a name of their own,
 * held by an EnvRestore.
 */
#include "platform/environment.hpp"

#include <gtest/gtest.h>

#include "test_support.hpp"

namespace velmora {
namespace {

constexpr const char* kName = "VELMORA_PLATFORM_TEST_VARIABLE";

TEST(Environment, AbsentVariable) {
  test::EnvRestore restore(kName);
  restore.set(std::nullopt);
  EXPECT_FALSE(env_defined(kName));
  EXPECT_EQ(env_value(kName), std::nullopt);
}

TEST(Environment, EmptyValueCountsAsDefined) {
  test::EnvRestore restore(kName);
  restore.set("");
  EXPECT_TRUE(env_defined(kName));
  EXPECT_EQ(env_value(kName), std::optional<std::string>(""));
}

TEST(Environment, SetReplacesTheValue) {
  test::EnvRestore restore(kName);
  restore.set("old");
  ASSERT_TRUE(set_env(kName, "--no-sandbox").ok());
  EXPECT_EQ(env_value(kName), std::optional<std::string>("--no-sandbox"));
  ASSERT_TRUE(set_env(kName, "").ok());
  EXPECT_TRUE(env_defined(kName));
  EXPECT_EQ(env_value(kName), std::optional<std::string>(""));
}

TEST(Environment, RefusedNameGivesTheSystemText) {
  // setenv() refuses a name that contains '=' or is empty with EINVAL, which is 22 on Linux.
  Status status = set_env("BAD=NAME", "x");
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error(), "Invalid argument (os error 22)");
  EXPECT_FALSE(set_env("", "x").ok());
}

}  // namespace
}  // namespace velmora
