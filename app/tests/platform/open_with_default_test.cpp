#include "platform/open_with_default.hpp"

#include <gtest/gtest.h>

#include "test_support.hpp"

namespace velmora {
namespace {

// Only the failure of a missing file is tested: it is decided before any
// program is looked up, so it needs no desktop. A successful open would start
// whatever program this machine has for the type, which a test must not do.
TEST(OpenWithDefault, MissingFileFailsWithTheOpenersText) {
  testing::TemporaryFolder temp;
  Status status = open_with_default_program(temp.path() / "LEIA-ME.txt");
  ASSERT_FALSE(status.ok());
  EXPECT_NE(status.error().find("LEIA-ME.txt"), std::string::npos) << status.error();
}

}  // namespace
}  // namespace velmora
