/*
 * Tests the stored streamer name on three levels: reading the JSON file directly, cleaning typed
 * text, and the get and set commands run through a TestHost whose data folder lies inside a
 * temporary folder. The command tests compare the answer given to the page with the bytes left in
 * streamer.json, so both results of a save are pinned. Failures come from real files and folders
 * put in the way, except a failing flush, which the fsync() defined here produces from a suffix
 * shared by the whole program. A test that sets the suffix has to clear it again before any later
 * save.
 */
#include "main/streamer_setting.hpp"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "game_files.hpp"
#include "test_invocation.hpp"

// Whether the saved name is flushed before it is moved into place shows only
// after a power loss, so this program puts its own fsync() before the C
// library's: while `failing_flush` is set, the flush of a path that ends
// with it fails with EIO.
namespace {
// Guards `failing_flush`, since a flush may run on another thread than the test that changes the
// suffix.
std::mutex failing_flush_mutex;
std::string failing_flush;
}  // namespace

// C linkage gives this function the same symbol name as the C library's, so calls to fsync() bind
// to it first.
extern "C" int fsync(int fd) {
  using FsyncFunction = int (*)(int);
  // RTLD_NEXT searches only the objects after this one; an ordinary lookup would find this very
  // function and recurse without end. The static keeps the result of the first lookup.
  static const auto real = reinterpret_cast<FsyncFunction>(::dlsym(RTLD_NEXT, "fsync"));
  std::lock_guard<std::mutex> hold(failing_flush_mutex);
  // The empty suffix has to be ruled out first: every path ends with the empty string, so
  // otherwise every flush would fail.
  if (!failing_flush.empty()) {
    char path[4096] = {};
    // fsync() is given only a descriptor; on Linux this link names the file it is open on.
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t length = ::readlink(link.c_str(), path, sizeof path - 1);
    // readlink() returns -1 on failure, so the sign is checked before the cast, which would turn
    // -1 into a huge length. It writes no terminator either, hence the explicit length.
    if (length > 0 &&
        std::string_view(path, static_cast<std::size_t>(length)).ends_with(failing_flush)) {
      errno = EIO;
      return -1;
    }
  }
  // The lock is still held here, so the real flushes of this program run one after another.
  return real(fd);
}

namespace velmora {
namespace {

namespace fs = std::filesystem;
using gamelist_test::read_text;
using gamelist_test::write_text;
using testing::Answer;
using testing::json_string;
using testing::TemporaryFolder;
using testing::TestHost;

struct ReadCase {
  const char* label;
  std::string contents;
  std::string expected;
};

// A missing name and an empty one both read as "", so the rows that expect "" cannot tell a
// rejected file from a stored empty name.
TEST(ReadStreamerUsername, AnythingButAnObjectWithAStringNameReadsAsNoName) {
  // Two rows depend on how the literal is built. The NUL row passes its length, 20: 18 bytes of
  // JSON, the NUL and the x; without it the string would stop at the NUL and be valid JSON. Some
  // literals are split after a hex escape because the escape takes in every hex digit that
  // follows, such as the d after \xAB.
  const std::vector<ReadCase> cases = {
      {"as written", R"({"username":"ana.live"})", "ana.live"},
      {"other members beside it", R"({"theme":"dark","username":"ana","n":[1]})", "ana"},
      {"whitespace around the value", " \r\n\t{ \"username\" : \"ana\" }\n\n", "ana"},
      {"hand-edited, kept as stored", R"({"username":" @ana "})", " @ana "},
      {"escapes", R"({"username":"a\"b\\c\u00ebd"})",
       "a\"b\\c\xC3\xAB"
       "d"},
      {"the empty name", R"({"username":""})", ""},
      {"an array", R"(["ana"])", ""},
      {"a bare string", R"("ana")", ""},
      {"a number", "5", ""},
      {"null", "null", ""},
      {"username 5", R"({"username":5})", ""},
      {"username null", R"({"username":null})", ""},
      {"username true", R"({"username":true})", ""},
      {"username an object", R"({"username":{"name":"ana"}})", ""},
      {"username an array", R"({"username":["ana"]})", ""},
      {"only the key user", R"({"user":"ana"})", ""},
      {"a byte-order mark", "\xEF\xBB\xBF{\"username\":\"ana\"}", ""},
      {"invalid UTF-8 in the name",
       "{\"username\":\"an\xFF"
       "a\"}",
       ""},
      {"invalid UTF-8 outside the value", "{\"username\":\"ana\"}\xC3", ""},
      {"a lone surrogate escape", R"({"username":"\ud800"})", ""},
      {"something after the value", R"({"username":"ana"} {})", ""},
      {"a NUL byte after the value", std::string("{\"username\":\"ana\"}\0x", 20), ""},
      {"cut off", R"({"username":"ana)", ""},
      {"empty", "", ""},
  };
  for (const ReadCase& c : cases) {
    TemporaryFolder temp;
    write_text(temp.path() / "streamer.json", c.contents);
    EXPECT_EQ(read_streamer_username(temp.path()), c.expected) << c.label;
  }
}

TEST(ReadStreamerUsername, NoFileOrAFolderInItsPlaceReadsAsNoName) {
  TemporaryFolder temp;
  EXPECT_EQ(read_streamer_username(temp.path() / "missing data folder"), "");
  EXPECT_EQ(read_streamer_username(temp.path()), "");
  // A folder under the file's name exists but cannot be read as a file, which must count as no
  // name too.
  fs::create_directories(temp.path() / "streamer.json");
  EXPECT_EQ(read_streamer_username(temp.path()), "");
}

struct CleanCase {
  const char* typed;
  const char* cleaned;
};

// The order matters: both ends are trimmed, then the leading signs go, and nothing is trimmed
// again. "  @@name  " becomes "@@name", then "name"; " @ @name" becomes "@ @name", then " @name",
// because the blank ends the run of signs.
TEST(CleanStreamerUsername, TrimsWhiteSpaceThenLeadingSignsOnly) {
  const CleanCase cases[] = {
      {"ana", "ana"},
      {"  @@name  ", "name"},
      {"@ name", " name"},  // the blank after the sign is the user's
      {"a@b", "a@b"},
      {"@@@", ""},
      {"   ", ""},
      {"", ""},
      {"  @@@  ", ""},
      {"\tname\t", "name"},
      {"\xC2\xA0name\xC2\xA0", "name"},          // no-break space
      {"\xE3\x80\x80name\xE3\x80\x80", "name"},  // ideographic space
      {"\r\n\v\f name \x1C", "name \x1C"},       // U+001C is not White_Space
      {"\xC2\x85name\xE2\x80\xA8", "name"},      // next line, line separator
      {"\xE2\x80\x8Bname", "\xE2\x80\x8Bname"},  // zero width space is not White_Space
      {"\xEF\xBB\xBFname", "\xEF\xBB\xBFname"},  // nor is a byte-order mark
      {" @ @name", " @name"},                    // trimmed once, before the signs
      {"name@", "name@"},
      {"@name @", "name @"},
      {"\xC3\xAB"
       "lla",
       "\xC3\xAB"
       "lla"},  // ë
      {"  @\xC3\xAB  ", "\xC3\xAB"},
      {"\xE2\x80\x83@a\xE2\x80\x83", "a"},  // em space
      {"\xFF name", "\xFF name"},           // a broken byte stops the trimming
      {"name \xE2\x80", "name \xE2\x80"},   // so does a cut-off sequence at the end
  };
  for (const CleanCase& c : cases) {
    EXPECT_EQ(clean_streamer_username(c.typed), c.cleaned) << '"' << c.typed << '"';
  }
}

class StreamerCommands : public ::testing::Test {
 protected:
  // Nothing creates this folder beforehand, so each test starts without it unless it makes the
  // folder itself.
  fs::path data_dir() const { return temp.path() / "Velmora Games Launcher"; }

  // Has to stay declared before `host`: members are initialized in order of declaration, and
  // data_dir() reads `temp` to build the host.
  TemporaryFolder temp;
  TestHost host{data_dir()};
};

TEST_F(StreamerCommands, NoFileAnswersTheEmptyString) {
  std::optional<Answer> answer = host.invoke("get_streamer");
  ASSERT_TRUE(answer);
  EXPECT_TRUE(answer->resolved);
  EXPECT_EQ(answer->json, "\"\"");
  // Reading must not create the data folder as a side effect.
  EXPECT_FALSE(fs::exists(data_dir()));
}

TEST_F(StreamerCommands, SaveCleansWritesCompactAndAnswersWhatItWrote) {
  struct Case {
    const char* user;
    std::string file;  // the file's exact bytes
  };
  const Case cases[] = {
      {"  @@name  ", R"({"username":"name"})"},
      {"@ name", R"({"username":" name"})"},
      {"a@b", R"({"username":"a@b"})"},
      {"@@@", R"({"username":""})"},
      {"\t\xC2\xA0live\xC2\xA0\t", R"({"username":"live"})"},
      {"\xC3\xAB"
       "lla",
       "{\"username\":\"\xC3\xAB"
       "lla\"}"},  // two bytes, no escape
      {"a\"b\\c", R"({"username":"a\"b\\c"})"},
      {"tab\tin", R"({"username":"tab\tin"})"},
  };
  for (const Case& c : cases) {
    std::optional<Answer> saved = host.invoke("set_streamer", {{"user", c.user}});
    ASSERT_TRUE(saved);
    EXPECT_TRUE(saved->resolved) << saved->json;
    // The page is answered with the same text as the file holds, not with the name alone.
    EXPECT_EQ(saved->json, c.file) << c.user;
    EXPECT_EQ(read_text(data_dir() / "streamer.json"), c.file) << c.user;
    EXPECT_FALSE(fs::exists(data_dir() / "streamer.json.tmp"));

    std::optional<Answer> read = host.invoke("get_streamer");
    ASSERT_TRUE(read);
    EXPECT_EQ(read->json, nlohmann::json::parse(c.file)["username"].dump(-1, ' ', false));
  }
}

TEST_F(StreamerCommands, SaveMakesTheMissingDataFolderWithItsParents) {
  TestHost deep(temp.path() / "a" / "b" / "Velmora Games Launcher");
  std::optional<Answer> saved = deep.invoke("set_streamer", {{"user", "@ana"}});
  ASSERT_TRUE(saved);
  EXPECT_TRUE(saved->resolved);
  EXPECT_EQ(read_text(temp.path() / "a" / "b" / "Velmora Games Launcher" / "streamer.json"),
            R"({"username":"ana"})");
}

// Cleaning belongs to saving: a name put into the file by hand keeps its blanks and its sign when
// read.
TEST_F(StreamerCommands, AHandEditedNameIsAnsweredUnchanged) {
  write_text(data_dir() / "streamer.json", R"({"username":" @ana ","x":1})");
  EXPECT_EQ(host.invoke("get_streamer")->json, json_string(" @ana "));
}

TEST_F(StreamerCommands, APlainFileWhereTheDataFolderGoesIsRejectedWithTheSystemText) {
  write_text(data_dir(), "not a folder");
  std::optional<Answer> saved = host.invoke("set_streamer", {{"user", "ana"}});
  ASSERT_TRUE(saved);
  EXPECT_FALSE(saved->resolved);
  EXPECT_EQ(saved->json, json_string("File exists (os error 17)"));
  EXPECT_EQ(read_text(data_dir()), "not a folder");
  EXPECT_EQ(host.invoke("get_streamer")->json, "\"\"");
}

TEST_F(StreamerCommands, AFileThatCannotBeReplacedIsRejectedAndLeftAsItWas) {
  // A folder that holds something cannot be replaced by a file, root or not.
  fs::create_directories(data_dir() / "streamer.json" / "inside");
  std::optional<Answer> saved = host.invoke("set_streamer", {{"user", "ana"}});
  ASSERT_TRUE(saved);
  EXPECT_FALSE(saved->resolved);
  EXPECT_EQ(saved->json, json_string("Is a directory (os error 21)"));
  EXPECT_TRUE(fs::is_directory(data_dir() / "streamer.json" / "inside"));
  // The move is what fails here, after the temporary file was written, so the save has to remove
  // that file itself.
  EXPECT_FALSE(fs::exists(data_dir() / "streamer.json.tmp"));
}

TEST_F(StreamerCommands, AFailedSaveKeepsThePreviousName) {
  ASSERT_TRUE(host.invoke("set_streamer", {{"user", "first"}})->resolved);
  // The temporary file's place is taken, so the new name cannot be written.
  fs::create_directories(data_dir() / "streamer.json.tmp" / "inside");
  std::optional<Answer> saved = host.invoke("set_streamer", {{"user", "second"}});
  ASSERT_TRUE(saved);
  EXPECT_FALSE(saved->resolved);
  EXPECT_EQ(saved->json, json_string("Is a directory (os error 21)"));
  EXPECT_EQ(host.invoke("get_streamer")->json, "\"first\"");
}

// The new name is flushed before it replaces the old one: a flush that fails
// is a write that may not have landed, and the old name stays.
TEST_F(StreamerCommands, AFlushThatFailsKeepsThePreviousName) {
  ASSERT_TRUE(host.invoke("set_streamer", {{"user", "first"}})->resolved);
  {
    // Held only while the suffix changes. fsync() takes the same mutex, so a save started under
    // this lock could not get past its flush.
    std::lock_guard<std::mutex> hold(failing_flush_mutex);
    // The leading slash makes the suffix match a whole file name, so flushing a folder or the
    // final file still works.
    failing_flush = "/streamer.json.tmp";
  }
  std::optional<Answer> saved = host.invoke("set_streamer", {{"user", "second"}});
  {
    // Cleared before the assertions, because a failing ASSERT returns from the test and would
    // leave the suffix set for the tests after it.
    std::lock_guard<std::mutex> hold(failing_flush_mutex);
    failing_flush.clear();
  }
  ASSERT_TRUE(saved);
  EXPECT_FALSE(saved->resolved);
  EXPECT_EQ(saved->json, json_string("Input/output error (os error 5)"));
  EXPECT_EQ(host.invoke("get_streamer")->json, "\"first\"");
  EXPECT_FALSE(fs::exists(data_dir() / "streamer.json.tmp"));
}

// Eight saves share one data folder and one temporary file name. Each has to succeed, and none may
// leave a mixed file.
TEST(StreamerSettingConcurrency, SavesAtOnceLeaveOneWholeName) {
  TemporaryFolder temp;
  TestHost host(temp.path());
  std::vector<std::thread> savers;
  // Sized before the threads start and not resized later, so each thread writes its own element
  // without a lock.
  std::vector<std::optional<Answer>> answers(8);
  for (std::size_t i = 0; i < answers.size(); ++i) {
    // `i` is captured by value because the loop changes it while the threads run.
    savers.emplace_back([&, i] {
      answers[i] = host.invoke("set_streamer", {{"user", "name-" + std::to_string(i)}});
    });
  }
  for (std::thread& saver : savers) saver.join();
  for (const std::optional<Answer>& answer : answers) {
    ASSERT_TRUE(answer);
    EXPECT_TRUE(answer->resolved) << answer->json;
  }
  const std::string name = read_streamer_username(temp.path());
  // Which save comes last is not fixed, so only the start of the name is checked. A torn file that
  // is no longer valid JSON would read as "" and fail here.
  EXPECT_EQ(name.rfind("name-", 0), 0u) << name;
  EXPECT_FALSE(fs::exists(temp.path() / "streamer.json.tmp"));
}

}  // namespace
}  // namespace velmora
