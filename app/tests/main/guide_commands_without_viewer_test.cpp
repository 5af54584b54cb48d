// `help` and `download_guide` on a desktop where no program opens text or PDF
// files (the sandbox of main_tests).

#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "desktop_sandbox.hpp"
#include "main/guide_pdf.hpp"
#include "main/manual_text.hpp"
#include "platform/file_ops.hpp"
#include "platform/open_with_default.hpp"
#include "platform/test_support.hpp"
#include "test_invocation.hpp"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using testing::desktop_sandbox;
using testing::TestHost;

// The data folder is only named here, not created by the test, so the manual at the end also shows
// that the command can make its own folder.
TEST(HelpWithoutViewer, RejectsWithTheOpenersTextAndLeavesTheManualWritten) {
  const fs::path data_dir = desktop_sandbox().new_folder("help") / "Velmora Games Launcher";
  TestHost host(data_dir);

  std::optional<testing::Answer> answer = host.invoke("help");
  ASSERT_TRUE(answer);
  EXPECT_FALSE(answer->resolved);

  const fs::path manual = data_dir / "LEIA-ME.txt";
  // Opening the same file a second time yields the expected error, so the test does not depend on
  // the wording of the opener's message. dump() adds the quotes and escapes of a JSON string, the
  // form in which a rejection arrives.
  Status opener = open_with_default_program(manual);
  ASSERT_FALSE(opener.ok()) << "the sandbox must have no program for text files";
  EXPECT_EQ(answer->json, nlohmann::json(opener.error()).dump());

  Result<std::string> written = read_file(manual);
  ASSERT_TRUE(written) << written.error();
  EXPECT_EQ(*written, manual_text());
}

TEST(DownloadGuideWithoutViewer, StillAnswersSavedWhenTheGuideCannotBeOpened) {
  const fs::path home = desktop_sandbox().new_folder("home");
  fs::create_directory(home / "Downloads");
  // Both variables must be set before the command looks up Downloads. A user-dirs.dirs file in the
  // real configuration folder could otherwise send the guide elsewhere.
  test::EnvRestore home_variable("HOME", home.string());
  test::EnvRestore config_variable("XDG_CONFIG_HOME", (home / ".config").string());
  TestHost host(home / "unused");

  const fs::path guide = home / "Downloads" / "GUIA-DE-LIVES-VELMORA-GAMES.pdf";
  std::optional<testing::Answer> answer = host.invoke("download_guide");
  ASSERT_TRUE(answer);
  EXPECT_TRUE(answer->resolved) << answer->json;
  EXPECT_EQ(answer->json,
            "{\"path\":" + nlohmann::json(guide.string()).dump() + ",\"saved\":true}");
  // This shows that opening does fail here, so "saved":true was answered in spite of it.
  EXPECT_FALSE(open_with_default_program(guide).ok());

  Result<std::string> written = read_file(guide);
  ASSERT_TRUE(written) << written.error();
  EXPECT_EQ(*written, guide_pdf_bytes());
}

}  // namespace
}  // namespace velmora
