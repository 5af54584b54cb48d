// `help` and `download_guide` on a desktop whose default program for text and
// PDF files is a recording stand-in, so that every opening can be seen.

#include <errno.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "desktop_sandbox.hpp"
#include "main/guide_pdf.hpp"
#include "main/manual_text.hpp"
#include "platform/file_ops.hpp"
#include "platform/os_error.hpp"
#include "platform/test_support.hpp"
#include "test_invocation.hpp"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using testing::Answer;
using testing::desktop_sandbox;
using testing::DesktopSandbox;
using testing::json_string;
using testing::TestHost;

// Registered during static initialisation, before any test runs. The tests reach the sandbox
// through desktop_sandbox(), so the pointer itself goes unused.
[[maybe_unused]] DesktopSandbox* const kSandbox =
    testing::register_desktop_sandbox(DesktopSandbox::Viewer::recording);

constexpr const char* kGuideName = "GUIA-DE-LIVES-VELMORA-GAMES.pdf";

// An unreadable file gives its error as text instead of stopping the test, so a failed comparison
// prints the reason.
std::string contents(const fs::path& path) {
  Result<std::string> text = read_file(path);
  return text ? *text : "<unreadable: " + text.error() + ">";
}

// Replaces the whole file. The parent folder must exist already, as ofstream creates none.
void write(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Every file below `folder` with the given name.
std::vector<fs::path> files_named(const fs::path& folder, const std::string& name) {
  // Looks through all levels, so a guide saved in an unexpected place is found too. The folder
  // itself must exist, or the iterator throws.
  std::vector<fs::path> found;
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    if (entry.path().filename() == name) found.push_back(entry.path());
  return found;
}

// Gives a late opening the time to show before a test says there was none.
void allow_late_openings() {
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
}

// ---- help -------------------------------------------------------------------

TEST(HelpCommand, CreatesTheMissingDataFolderWritesTheManualAndOpensIt) {
  const fs::path data_dir =
      desktop_sandbox().new_folder("help") / ".config" / "Velmora Games Launcher";
  // Both the data folder and its parent are missing, so the command has to create more than one
  // level.
  ASSERT_FALSE(fs::exists(data_dir.parent_path()));
  TestHost host(data_dir);

  std::optional<Answer> answer = host.invoke("help");
  ASSERT_TRUE(answer);
  EXPECT_TRUE(answer->resolved) << answer->json;
  EXPECT_EQ(answer->json, "null");

  const fs::path manual = data_dir / "LEIA-ME.txt";
  EXPECT_TRUE(fs::is_directory(data_dir));
  EXPECT_EQ(contents(manual), manual_text());
  // The viewer is a separate program that records its opening some time after the answer, hence
  // the wait for one entry.
  EXPECT_EQ(desktop_sandbox().wait_for_opened_below(data_dir, 1), std::vector<fs::path>{manual});
}

TEST(HelpCommand, EachCallWritesTheWholeManualAgain) {
  const fs::path data_dir = desktop_sandbox().new_folder("help");
  const fs::path manual = data_dir / "LEIA-ME.txt";
  TestHost host(data_dir);

  ASSERT_EQ(host.invoke("help")->json, "null");
  // The user's own changes, longer than the manual, are replaced whole.
  write(manual, std::string(manual_text().size() * 2, 'x'));
  std::optional<Answer> again = host.invoke("help");
  ASSERT_TRUE(again);
  EXPECT_TRUE(again->resolved) << again->json;
  EXPECT_EQ(again->json, "null");
  EXPECT_EQ(contents(manual), manual_text());

  // The same path twice: the second call opens the manual again, although it is the same file.
  EXPECT_EQ(desktop_sandbox().wait_for_opened_below(data_dir, 2),
            (std::vector<fs::path>{manual, manual}));
}

// The rejection is the plain system text as a JSON string, and a failed write must not go on to
// open anything.
TEST(HelpCommand, AManualThatCannotBeWrittenIsRejectedWithTheSystemsTextAndNotOpened) {
  struct Case {
    const char* what;
    // A plain function pointer is enough because the lambdas below capture nothing; each gets the
    // case's own data folder path.
    void (*prepare)(const fs::path& data_dir);
    int error;
  };
  // The two obstacles fail at different points: a file in place of the folder gives ENOTDIR, a
  // folder in place of the manual gives EISDIR.
  const std::vector<Case> cases = {
      {"a plain file where the data folder should be",
       [](const fs::path& data_dir) { write(data_dir, "not a folder"); }, ENOTDIR},
      {"a folder where the manual should be",
       [](const fs::path& data_dir) { fs::create_directories(data_dir / "LEIA-ME.txt"); }, EISDIR},
  };
  for (const Case& c : cases) {
    const fs::path folder = desktop_sandbox().new_folder("help");
    const fs::path data_dir = folder / "Velmora Games Launcher";
    c.prepare(data_dir);
    TestHost host(data_dir);

    std::optional<Answer> answer = host.invoke("help");
    ASSERT_TRUE(answer) << c.what;
    EXPECT_FALSE(answer->resolved) << c.what;
    EXPECT_EQ(answer->json, json_string(os_error_text(c.error))) << c.what;
    // An opening that never happens cannot be waited for, so the check comes after a fixed pause.
    allow_late_openings();
    EXPECT_TRUE(desktop_sandbox().opened_below(folder).empty()) << c.what;
  }
}

// ---- download_guide ---------------------------------------------------------

class DownloadGuideCommand : public ::testing::Test {
 protected:
  // A home of the test's own, with no configured folders; the launcher's data
  // folder is not used by the command.
  fs::path home = desktop_sandbox().new_folder("home");
  // Initialised after home, whose path it needs, and before host, so that the host is built with
  // the test's own environment in place.
  test::EnvRestore home_variable{"HOME", home.string()};
  test::EnvRestore config_variable{"XDG_CONFIG_HOME", (home / ".config").string()};
  TestHost host{home / "data-folder-unused"};

  // The exact JSON expected on success, with "path" ahead of "saved" and no spaces, because
  // answers are compared as text.
  std::string saved_answer(const fs::path& file) const {
    return "{\"path\":" + json_string(file.string()) + ",\"saved\":true}";
  }
};

TEST_F(DownloadGuideCommand, SavesTheBuildsGuideIntoDownloadsAndOpensIt) {
  // Created by the test because the command does not make a missing Downloads folder; it rejects
  // the call instead.
  fs::create_directory(home / "Downloads");
  const fs::path guide = home / "Downloads" / kGuideName;

  std::optional<Answer> answer = host.invoke("download_guide");
  ASSERT_TRUE(answer);
  EXPECT_TRUE(answer->resolved) << answer->json;
  EXPECT_EQ(answer->json, saved_answer(guide));

  const std::string saved = contents(guide);
  EXPECT_EQ(saved, guide_pdf_bytes());
  // Compared with the file on disk as well as with guide_pdf_bytes(), so bytes damaged on their
  // way into the program would show.
  EXPECT_EQ(saved, contents(VELMORA_GUIDE_PDF_FILE));  // the PDF this build drew
  EXPECT_EQ(saved.substr(0, 8), "%PDF-1.4");
  EXPECT_EQ(desktop_sandbox().wait_for_opened_below(home, 1), std::vector<fs::path>{guide});
  // The command must leave the launcher's data folder alone, not even creating it.
  EXPECT_FALSE(fs::exists(home / "data-folder-unused"));
}

TEST_F(DownloadGuideCommand, ReplacesAnExistingGuideWithoutAsking) {
  fs::create_directory(home / "Downloads");
  const fs::path guide = home / "Downloads" / kGuideName;
  // 4096 bytes longer than the guide, so that writing over it without cutting it short would leave
  // a tail of '#'.
  write(guide, std::string(guide_pdf_bytes().size() + 4096, '#'));

  std::optional<Answer> answer = host.invoke("download_guide");
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->json, saved_answer(guide));
  EXPECT_EQ(contents(guide), guide_pdf_bytes());

  std::optional<Answer> again = host.invoke("download_guide");
  ASSERT_TRUE(again);
  // The same path again: a repeated download gets no numbered copy beside the first.
  EXPECT_EQ(again->json, answer->json);
  EXPECT_EQ(contents(guide), guide_pdf_bytes());
  EXPECT_EQ(desktop_sandbox().wait_for_opened_below(home, 2),
            (std::vector<fs::path>{guide, guide}));
}

TEST_F(DownloadGuideCommand, UsesTheConfiguredDownloadFolder) {
  const fs::path configured = home / "Transferências";
  fs::create_directories(configured);
  fs::create_directories(home / ".config");
  // The usual folder exists too, so the test shows that the configured one is preferred and not
  // merely the only choice.
  fs::create_directory(home / "Downloads");
  // "$HOME" in this file has to be expanded with the test's HOME. The accented name also checks
  // that UTF-8 survives in the path and in the JSON answer.
  write(home / ".config" / "user-dirs.dirs", "XDG_DOWNLOAD_DIR=\"$HOME/Transferências\"\n");

  std::optional<Answer> answer = host.invoke("download_guide");
  ASSERT_TRUE(answer);
  EXPECT_TRUE(answer->resolved) << answer->json;
  EXPECT_EQ(answer->json, saved_answer(configured / kGuideName));
  EXPECT_EQ(contents(configured / kGuideName), guide_pdf_bytes());
  EXPECT_TRUE(fs::is_empty(home / "Downloads"));
  EXPECT_EQ(desktop_sandbox().wait_for_opened_below(home, 1),
            std::vector<fs::path>{configured / kGuideName});
}

// All the ways of having no download folder give one and the same message, and the command creates
// no folder to get round it.
TEST_F(DownloadGuideCommand, NoDownloadsFolderIsRejectedAndNothingIsWritten) {
  struct Case {
    const char* what;
    void (*prepare)(const fs::path& home);
    bool unset_home;
  };
  const std::vector<Case> cases = {
      {"no Downloads folder in the home folder", [](const fs::path&) {}, false},
      {"a plain file named Downloads",
       [](const fs::path& home) { write(home / "Downloads", "not a folder"); }, false},
      {"the configured download folder is missing",
       [](const fs::path& home) {
         // Downloads exists here, yet the call must fail: a configured folder that is missing does
         // not fall back to the usual one.
         fs::create_directory(home / "Downloads");
         fs::create_directories(home / ".config");
         write(home / ".config" / "user-dirs.dirs", "XDG_DOWNLOAD_DIR=\"$HOME/Baixados\"\n");
       },
       false},
      {"neither HOME nor XDG_CONFIG_HOME is set", [](const fs::path&) {}, true},
  };
  for (const Case& c : cases) {
    const fs::path case_home = desktop_sandbox().new_folder("home");
    // These hide the fixture's members of the same names for one round, so each case has a fresh
    // home and leftovers of an earlier case cannot count.
    test::EnvRestore home_variable("HOME", case_home.string());
    test::EnvRestore config_variable("XDG_CONFIG_HOME", (case_home / ".config").string());
    c.prepare(case_home);
    // Filled only for the last case, after prepare has run. Being declared later, they are
    // destroyed before the two guards above, so the changes are undone in reverse order.
    std::optional<test::EnvRestore> no_home, no_config;
    if (c.unset_home) {
      no_home.emplace("HOME", std::nullopt);
      no_config.emplace("XDG_CONFIG_HOME", std::nullopt);
    }
    std::optional<Answer> answer = host.invoke("download_guide");
    ASSERT_TRUE(answer) << c.what;
    EXPECT_FALSE(answer->resolved) << c.what;
    EXPECT_EQ(answer->json, json_string("Pasta de Downloads não encontrada.")) << c.what;
    EXPECT_TRUE(files_named(case_home, kGuideName).empty()) << c.what;
    // The configured but missing folder must not have been created either.
    EXPECT_FALSE(fs::exists(case_home / "Baixados")) << c.what;
    allow_late_openings();
    EXPECT_TRUE(desktop_sandbox().opened_below(case_home).empty()) << c.what;
  }
  // Nor in the sandbox's own home, the one GLib knows.
  EXPECT_TRUE(files_named(desktop_sandbox().home(), kGuideName).empty());
}

TEST_F(DownloadGuideCommand, AGuideThatCannotBeWrittenIsRejectedWithTheSystemsTextAndNotOpened) {
  // A folder takes the guide's name, so Downloads is found and only the write fails, with EISDIR.
  // The answer is then the system's text and not the message about a missing folder.
  fs::create_directories(home / "Downloads" / kGuideName);

  std::optional<Answer> answer = host.invoke("download_guide");
  ASSERT_TRUE(answer);
  EXPECT_FALSE(answer->resolved);
  EXPECT_EQ(answer->json, json_string(os_error_text(EISDIR)));
  allow_late_openings();
  EXPECT_TRUE(desktop_sandbox().opened_below(home).empty());
}

}  // namespace
}  // namespace velmora
