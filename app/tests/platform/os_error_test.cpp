#include "platform/os_error.hpp"

#include <gtest/gtest.h>

#include <cerrno>

namespace velmora {
namespace {

TEST(OsErrorText, IsTheSystemMessageFollowedByTheCode) {
  struct Case {
    int errnum;
    const char* text;
  };
  const Case cases[] = {
      {ENOENT, "No such file or directory (os error 2)"},
      {EACCES, "Permission denied (os error 13)"},
      {EEXIST, "File exists (os error 17)"},
      {ENOTDIR, "Not a directory (os error 20)"},
      {99999, "Unknown error 99999 (os error 99999)"},
  };
  for (const Case& c : cases) EXPECT_EQ(os_error_text(c.errnum), c.text) << c.errnum;
}

TEST(OsErrorText, LastErrorReadsErrno) {
  errno = EISDIR;
  EXPECT_EQ(last_os_error_text(), "Is a directory (os error 21)");
}

}  // namespace
}  // namespace velmora
