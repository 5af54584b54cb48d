/*
 * Exercises the file helpers on real files in a temporary folder made for each test. Besides the
 * results it pins the exact error texts, which join the system's message with its errno number. It
 * also fixes what is left on disk after a failure and that symbolic links are treated as entries
 * of their own. The helper `put` prepares files without the code under test, while `contents_of`
 * reads them back through read_file.
 */
#include "platform/file_ops.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>

#include "test_support.hpp"

namespace velmora {
namespace {

namespace fs = std::filesystem;

constexpr const char* kNoSuchFile = "No such file or directory (os error 2)";
constexpr const char* kIsDirectory = "Is a directory (os error 21)";

void put(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  // The stream is a temporary object, so it is flushed and closed at the end of this statement,
  // before the test goes on.
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string contents_of(const fs::path& path) {
  Result<std::string> text = read_file(path);
  // A failed read becomes its error text in angle brackets, so a comparison fails with the reason
  // instead of reading a missing value.
  return text ? *text : "<" + text.error() + ">";
}

class FileOps : public ::testing::Test {
 protected:
  fs::path at(const std::string& name) const { return temp_.path() / name; }
  testing::TemporaryFolder temp_;
};

TEST_F(FileOps, WriteAndReadWholeFiles) {
  // The explicit length keeps the NUL and the bytes behind it, where a plain literal would end the
  // string. The \r\n shows that line ends are not translated.
  const std::string bytes("binary\0bytes\r\nand more \xC3\xAB", 26);
  ASSERT_TRUE(write_file(at("a.bin"), bytes).ok());
  EXPECT_EQ(contents_of(at("a.bin")), bytes);

  // Writing again truncates a longer content.
  ASSERT_TRUE(write_file(at("a.bin"), "short").ok());
  EXPECT_EQ(contents_of(at("a.bin")), "short");
  ASSERT_TRUE(write_file(at("a.bin"), "").ok());
  EXPECT_EQ(contents_of(at("a.bin")), "");

  // 3145745 bytes: the odd 17 leave a partial last block for any copy that works in larger
  // power-of-two blocks.
  const std::string large(3 * 1024 * 1024 + 17, 'z');
  ASSERT_TRUE(write_file(at("large"), large).ok());
  EXPECT_EQ(contents_of(at("large")), large);
}

TEST_F(FileOps, ReadAndWriteFailuresCarryTheSystemText) {
  fs::create_directories(at("folder"));
  put(at("file"), "x");
  EXPECT_EQ(read_file(at("missing")).error(), kNoSuchFile);
  // On Linux a folder can be opened for reading, and only the read itself reports EISDIR, so this
  // error comes from a later step than the missing file's.
  EXPECT_EQ(read_file(at("folder")).error(), kIsDirectory);
  EXPECT_EQ(write_file(at("missing/a.txt"), "x").error(), kNoSuchFile);
  EXPECT_EQ(write_file(at("folder"), "x").error(), kIsDirectory);
  // A plain file used as a folder in the middle of a path gives ENOTDIR, not ENOENT.
  EXPECT_EQ(write_file(at("file/a.txt"), "x").error(), "Not a directory (os error 20)");
}

TEST_F(FileOps, RenameOverReplacesAnExistingFile) {
  put(at("new.json"), "new");
  put(at("old.json"), "old");
  ASSERT_TRUE(rename_over(at("new.json"), at("old.json")).ok());
  EXPECT_EQ(contents_of(at("old.json")), "new");
  EXPECT_FALSE(fs::exists(at("new.json")));

  // Folders move too (an installer's staging folder taking its final name).
  put(at("staging/f"), "1");
  ASSERT_TRUE(rename_over(at("staging"), at("final")).ok());
  EXPECT_EQ(contents_of(at("final/f")), "1");

  EXPECT_EQ(rename_over(at("missing"), at("other")).error(), kNoSuchFile);
}

TEST_F(FileOps, ReplaceFileMovesTheWholeNewContentIntoPlace) {
  put(at("r.json"), "old");
  // The temporary path comes first, then the target. Swapping them would write the target directly
  // and then move it away.
  ASSERT_TRUE(replace_file(at("r.json.tmp"), at("r.json"), "new content").ok());
  EXPECT_EQ(contents_of(at("r.json")), "new content");
  EXPECT_FALSE(fs::exists(at("r.json.tmp")));
  // A new file, and an empty content.
  ASSERT_TRUE(replace_file(at("s.json.tmp"), at("s.json"), "").ok());
  EXPECT_EQ(contents_of(at("s.json")), "");

  // A temporary file that cannot be written moves nothing.
  fs::create_directories(at("blocked.tmp"));
  EXPECT_EQ(replace_file(at("blocked.tmp"), at("r.json"), "x").error(), kIsDirectory);
  EXPECT_EQ(contents_of(at("r.json")), "new content");
  // A move that fails leaves the temporary file, written in full.
  put(at("held/inside"), "x");
  // The target is a folder, so only the last step fails. The temporary file stays behind, and
  // removing it is up to the caller.
  EXPECT_EQ(replace_file(at("held.tmp"), at("held"), "pending").error(), kIsDirectory);
  EXPECT_EQ(contents_of(at("held.tmp")), "pending");
}

TEST_F(FileOps, WriteFileFlushedWritesTheWholeContent) {
  ASSERT_TRUE(write_file_flushed(at("f.bin"), "longer content").ok());
  // The second write is shorter on purpose: without truncation the file would hold "shortr
  // content".
  ASSERT_TRUE(write_file_flushed(at("f.bin"), "short").ok());
  EXPECT_EQ(contents_of(at("f.bin")), "short");
  EXPECT_EQ(write_file_flushed(at("missing/f.bin"), "x").error(), kNoSuchFile);
}

// Flushing opens regular files and folders only: a FIFO would wait for a
// writer, and a link is neither followed nor flushed.
TEST_F(FileOps, FlushTreeOpensOnlyFilesAndFolders) {
  put(at("tree/a.txt"), "a");
  put(at("tree/sub/deeper/b.txt"), "b");
  put(at("elsewhere/c.txt"), "c");
  // The target does not exist, so a flush that followed this link would fail with ENOENT.
  fs::create_symlink("/nonexistent", at("tree/dangling"));
  fs::create_directory_symlink(at("elsewhere"), at("tree/sub/to-folder"));
  ASSERT_EQ(::mkfifo(at("tree/sub/fifo").c_str(), 0600), 0);
  EXPECT_TRUE(flush_tree(at("tree")).ok());
  EXPECT_TRUE(flush_folder(at("tree/sub")).ok());
  EXPECT_EQ(flush_tree(at("missing")).error(), kNoSuchFile);
  EXPECT_EQ(flush_folder(at("missing")).error(), kNoSuchFile);
  // A link where the tree should start is not followed either.
  EXPECT_EQ(flush_tree(at("tree/sub/to-folder")).error(), "Not a directory (os error 20)");
}

TEST_F(FileOps, RemoveFile) {
  put(at("a.json"), "x");
  ASSERT_TRUE(remove_file(at("a.json")).ok());
  EXPECT_FALSE(fs::exists(at("a.json")));
  // Removing a file that is already gone is an error, not a silent success; callers that don't
  // mind have to check for it.
  EXPECT_EQ(remove_file(at("a.json")).error(), kNoSuchFile);
  fs::create_directories(at("folder"));
  // A folder is refused even when it is empty, and it stays in place.
  EXPECT_EQ(remove_file(at("folder")).error(), kIsDirectory);
  EXPECT_TRUE(fs::is_directory(at("folder")));
}

TEST_F(FileOps, RemoveTreeRemovesEverythingBelow) {
  put(at("games/zerlin/1.0.0/desktop.mjs"), "code");
  put(at("games/zerlin/1.0.0/assets/a.png"), "png");
  put(at("games/zerlin/2.0.0.staging/package.json"), "{}");
  fs::create_directories(at("games/zerlin/empty"));
  ASSERT_TRUE(remove_tree(at("games/zerlin")).ok());
  EXPECT_FALSE(fs::exists(at("games/zerlin")));
  // Only the named folder and what lies below it go; the parent stays, though it is now empty.
  EXPECT_TRUE(fs::is_directory(at("games")));

  EXPECT_EQ(remove_tree(at("games/zerlin")).error(), kNoSuchFile);

  put(at("single.json"), "x");
  // A plain file counts as a tree of one entry.
  ASSERT_TRUE(remove_tree(at("single.json")).ok());
  EXPECT_FALSE(fs::exists(at("single.json")));
}

// The links lead to files outside the tree. Following one of them would delete data that the
// caller never named, so the outside files are read again at the end.
TEST_F(FileOps, RemoveTreeNeverFollowsLinks) {
  put(at("outside/keep.txt"), "keep");
  put(at("outside/sub/keep2.txt"), "keep");
  put(at("tree/own.txt"), "own");
  fs::create_directory_symlink(at("outside"), at("tree/link-to-folder"));
  fs::create_symlink(at("outside/keep.txt"), at("tree/link-to-file"));
  fs::create_directory_symlink(at("outside"), at("top-link"));

  ASSERT_TRUE(remove_tree(at("tree")).ok());
  // symlink_status looks at the entry itself. A plain exists() follows links and would report a
  // leftover dangling link as gone.
  EXPECT_FALSE(fs::exists(fs::symlink_status(at("tree"))));

  // A link at the top is removed itself.
  ASSERT_TRUE(remove_tree(at("top-link")).ok());
  EXPECT_FALSE(fs::exists(fs::symlink_status(at("top-link"))));

  EXPECT_EQ(contents_of(at("outside/keep.txt")), "keep");
  EXPECT_EQ(contents_of(at("outside/sub/keep2.txt")), "keep");
}

TEST_F(FileOps, CreateDirs) {
  ASSERT_TRUE(create_dirs(at("Velmora Games Launcher/downloads")).ok());
  EXPECT_TRUE(fs::is_directory(at("Velmora Games Launcher/downloads")));
  // A folder that already exists is a success, so callers can ask for it before each use.
  EXPECT_TRUE(create_dirs(at("Velmora Games Launcher/downloads")).ok());
  EXPECT_TRUE(create_dirs(at("Velmora Games Launcher/")).ok());

  // Relative paths work from the current folder.
  fs::path previous = fs::current_path();
  // The current folder belongs to the whole process, so it is put back right after the call.
  // EXPECT, unlike ASSERT, does not return early, so a failure still reaches that line.
  fs::current_path(temp_.path());
  EXPECT_TRUE(create_dirs("./relative/a/../b").ok());
  fs::current_path(previous);
  EXPECT_TRUE(fs::is_directory(at("relative/b")));

  put(at("plain"), "x");
  // When the path itself is a plain file the error is EEXIST; when the file stands further up the
  // path it is ENOTDIR.
  EXPECT_EQ(create_dirs(at("plain")).error(), "File exists (os error 17)");
  EXPECT_EQ(create_dirs(at("plain/below")).error(), "Not a directory (os error 20)");
}

TEST_F(FileOps, ListDirShowsEntriesAsTheyStand) {
  put(at("d/file.bin"), std::string(1234, 'x'));
  fs::create_directories(at("d/folder"));
  fs::create_directory_symlink(at("d/folder"), at("d/folder-link"));
  fs::create_symlink("file.bin", at("d/file-link"));

  Result<std::vector<DirEntry>> listed = list_dir(at("d"));
  ASSERT_TRUE(listed.ok()) << listed.error();
  std::vector<DirEntry> entries = *listed;
  // A folder is listed in no fixed order, so the entries are sorted by name. "file-link" comes
  // before "file.bin" because '-' is 0x2D and '.' is 0x2E.
  std::sort(entries.begin(), entries.end(),
            [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
  ASSERT_EQ(entries.size(), 4u);
  struct Expected {
    const char* name;
    std::uint64_t size;
    bool is_dir;
    bool is_symlink;
  };
  const Expected expected[] = {
      {"file-link", 8, false, true},  // the link's own size: the length of "file.bin"
      {"file.bin", 1234, false, false},
      {"folder", 0, true, false},
      {"folder-link", 0, false, true},
  };
  for (std::size_t i = 0; i < entries.size(); ++i) {
    EXPECT_EQ(entries[i].name, expected[i].name);
    // A 0 in the table means that the size is not compared here. The size of "folder-link" is the
    // length of its absolute target, which changes with the temporary folder.
    if (expected[i].size != 0) {
      EXPECT_EQ(entries[i].size, expected[i].size) << entries[i].name;
    }
    EXPECT_EQ(entries[i].is_dir, expected[i].is_dir) << entries[i].name;
    // The link to a folder is expected with is_dir false, so code that descends by is_dir does not
    // walk through links.
    EXPECT_EQ(entries[i].is_symlink, expected[i].is_symlink) << entries[i].name;
  }
  // The loop skipped this one: a folder has to report 0, not the size the file system gives for
  // it.
  EXPECT_EQ(entries[2].size, 0u);

  EXPECT_EQ(list_dir(at("missing")).error(), kNoSuchFile);
  EXPECT_EQ(list_dir(at("d/file.bin")).error(), "Not a directory (os error 20)");
  fs::create_directories(at("empty"));
  ASSERT_TRUE(list_dir(at("empty")).ok());
  // An empty result also shows that "." and ".." are left out.
  EXPECT_TRUE(list_dir(at("empty"))->empty());
}

}  // namespace
}  // namespace velmora
