/*
 * Installs archives that already lie in the download folder and checks what remains on disk, in
 * the record and in the events. The fixture writes the download file and calls the installer, so
 * no service takes part. Failing archives are rows of a table, each with a maker and a check of
 * the message, and one parameterised test runs them all. Failures of moves and flushes come from
 * this program's own rename() and fsync(), which read file-level state that a test sets just
 * before an install and clears straight after it.
 */
#include "releases/package_unpack_swap.hpp"

#include <dlfcn.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <mutex>
#include <string>
#include <vector>

#include "install_support.hpp"
#include "main/events.hpp"
#include "main/installed_game.hpp"
#include "releases/package_names.hpp"
#include "zip_builder.hpp"

// The final move of an install cannot be made to fail from outside while the
// move before it succeeds, so this program puts its own rename() before the C
// library's: while a marker is set, a move whose source name holds it fails
// with EXDEV; every other move goes through to the real rename().
//
// Whether an install flushes what it must before each move shows only after
// a power loss, so this program also puts its own fsync() before the C
// library's: while `log_file_calls` is set, every flush and every move is
// noted in order, and a flush of a path that ends with `failing_flush` fails
// with EIO.
namespace {
// Set around a single install call. They are atomic because rename() reads them without a lock, on
// whatever thread makes the move.
std::atomic<bool> fail_staging_move{false};
std::atomic<bool> fail_replaced_move{false};

// Checked before the mutex is taken, so calls made while no log is wanted cost no lock.
std::atomic<bool> log_file_calls{false};
// Guards `file_calls` and `failing_flush`. It is not recursive: code that holds it must not call
// note_file_call().
std::mutex file_calls_mutex;
std::vector<std::string> file_calls;  // "fsync PATH", "rename FROM TO"
std::string failing_flush;

void note_file_call(std::string call) {
  std::lock_guard<std::mutex> hold(file_calls_mutex);
  file_calls.push_back(std::move(call));
}
}  // namespace

// A definition in the program itself is found before the C library's, so moves made inside shared
// libraries arrive here too. The `noexcept` has to agree with the C library's own declaration.
extern "C" int rename(const char* from, const char* to) noexcept {
  using RenameFunction = int (*)(const char*, const char*);
  // RTLD_NEXT asks for the next definition after this one. Calling rename() by name here would
  // call this function again without end. The static keeps the lookup to one time.
  static const auto real = reinterpret_cast<RenameFunction>(::dlsym(RTLD_NEXT, "rename"));
  const char* name = std::strrchr(from, '/');
  name = name == nullptr ? from : name + 1;
  // Only the last name of the source is looked at. Moving "1.4.0-0123456789ab" aside to a
  // "-replaced-" name therefore goes through, while moving it back, with the marker now in the
  // source, fails when asked to. Matching the whole path or the target would stop the wrong move.
  if ((fail_staging_move && std::strstr(name, "-staging-") != nullptr) ||
      (fail_replaced_move && std::strstr(name, "-replaced-") != nullptr)) {
    // The caller reads the reason from errno, as after a real failure. EXDEV is 18 on Linux, which
    // is the number the final-move test expects in the message.
    errno = EXDEV;
    return -1;
  }
  // Noted before the real call, so a move that the system then refuses is in the list too; a move
  // failed by a marker above is not.
  if (log_file_calls) note_file_call(std::string("rename ") + from + " " + to);
  return real(from, to);
}

// Unlike rename(), this gets only a descriptor, so the path is read back from the process's own
// descriptor links. That ties the log to Linux and makes the noted paths absolute, without a
// trailing slash for folders.
extern "C" int fsync(int fd) {
  using FsyncFunction = int (*)(int);
  static const auto real = reinterpret_cast<FsyncFunction>(::dlsym(RTLD_NEXT, "fsync"));
  if (log_file_calls) {
    char path[4096] = {};
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    // readlink() writes no terminating zero and returns -1 on failure, so the text is built from
    // the returned length, and a failure gives an empty path.
    const ssize_t length = ::readlink(link.c_str(), path, sizeof path - 1);
    const std::string flushed(path, length > 0 ? static_cast<std::size_t>(length) : 0);
    note_file_call("fsync " + flushed);
    // Taken only now, after note_file_call() has let go of the same mutex; holding it across that
    // call would deadlock.
    std::lock_guard<std::mutex> hold(file_calls_mutex);
    // Every text ends with the empty text, so without the first test an unset `failing_flush`
    // would fail every flush. A failed flush has already been noted above, but never reaches the
    // real fsync().
    if (!failing_flush.empty() && flushed.ends_with(failing_flush)) {
      errno = EIO;
      return -1;
    }
  }
  return real(fd);
}

namespace velmora {
namespace {

using install_test::build_zip;
using install_test::BuiltEntry;
using install_test::file_entry;
using ::testing::HasSubstr;
namespace fs = std::filesystem;

// Sets the immutable attribute on a path for as long as it lives, so that even
// root cannot add, rename or remove entries there.
class ImmutableAttribute {
 public:
  // The command fails without the needed privilege or on a file system that has no such attribute.
  // The result is kept rather than reported, so that a test can ask set() and skip.
  explicit ImmutableAttribute(fs::path path) : path_(std::move(path)) {
    set_ = std::system(("chattr +i '" + path_.string() + "' 2>/dev/null").c_str()) == 0;
  }
  // The attribute has to go before the temporary folder is deleted, or its entries could not be
  // removed. A guard that is local to the test body does this, as it ends before the fixture does.
  ~ImmutableAttribute() {
    if (set_) (void)std::system(("chattr -i '" + path_.string() + "'").c_str());
  }
  bool set() const { return set_; }

 private:
  fs::path path_;
  bool set_ = false;
};

class PackageInstall : public ::testing::Test {
 protected:
  // Nothing may lie beside the data folder, whatever the test did.
  void TearDown() override { install_test::expect_nothing_beside_the_data_folder(temp.path()); }

  fs::path scratch() const { return temp.path(); }

  // The digest is made up: the prefix, filled with 'e' to 64 characters. Installs succeed with it,
  // so this half of the installer does not compare it with the bytes. The size is the real one,
  // and shows up in the events.
  PackageDescriptor descriptor(const std::string& version, const std::string& prefix,
                               const std::string& bytes) const {
    return install_test::descriptor_for(version, install_test::sha_with_prefix(prefix),
                                        bytes.size());
  }

  // The name depends on the id and the digest alone, so two descriptors with the same prefix share
  // one download file for an id.
  fs::path download_file(const std::string& id, const PackageDescriptor& d) const {
    return data / "downloads" / (id + "-" + d.sha256 + ".zip");
  }

  // The runner's package has a folder of its own beside "games"; every other id goes below it.
  fs::path home(const std::string& id) const {
    return id == "launcher" ? data / "launcher" : data / "games" / id;
  }

  // The folder is named by the version, a dash and the first twelve digits of the digest: version
  // 3.1.0 with prefix "dddd" gives "3.1.0-ddddeeeeeeee". Equal versions and prefixes therefore
  // mean the same folder, whatever the bytes are.
  fs::path folder_of(const std::string& id, const PackageDescriptor& d) const {
    return home(id) / *package_folder_name(d);
  }

  // Writing the file also makes the "downloads" folder. A test that needs the download to be
  // missing has to call the installer itself.
  Result<std::string> install(const std::string& id, const PackageDescriptor& d,
                              const std::string& bytes) {
    install_test::write_bytes(download_file(id, d), bytes);
    return install_downloaded_package(progress, data, id, d, download_file(id, d));
  }

  // Installs a sound game package of `version` through the installer itself.
  PackageDescriptor install_sound(const std::string& id, const std::string& version,
                                  const std::string& prefix) {
    std::string bytes = install_test::zip_with_tool(scratch(), install_test::game_files(version));
    PackageDescriptor d = descriptor(version, prefix, bytes);
    Result<std::string> done = install(id, d, bytes);
    // EXPECT and not ASSERT, since ASSERT returns without a value and can be used only in
    // functions that return void. A failed install is reported, and the caller goes on with the
    // descriptor.
    EXPECT_TRUE(done.ok()) << done.error();
    return d;
  }

  // Names in the home folder that hold `marker` ("-staging-", "-replaced-").
  std::vector<std::string> leftovers(const std::string& id, const std::string& marker) const {
    std::vector<std::string> found;
    std::error_code error;
    // A home folder that was never made counts as having no leftovers; the iterator below would
    // throw for it.
    if (!fs::exists(home(id), error)) return found;
    for (const auto& entry : fs::directory_iterator(home(id))) {
      std::string name = entry.path().filename().string();
      if (name.find(marker) != std::string::npos) found.push_back(name);
    }
    return found;
  }

  // Every event is kept, repeats included, because the last test has to tell "install, ready,
  // install" from a plain "install, ready".
  std::vector<std::string> phases() const {
    std::vector<std::string> out;
    for (const auto& event : sink->events()) out.push_back(event.json()["phase"]);
    return out;
  }

  // Members are made in this order: `data` is built from `temp`, and `progress` from `sink`. A
  // test that swaps the sink has to build `progress` anew as well.
  testing::TemporaryFolder temp;
  fs::path data = temp.path() / "data";
  std::shared_ptr<install_test::RecordingSink> sink =
      std::make_shared<install_test::RecordingSink>();
  DownloadProgressEvents progress{sink};
};

// Overwrites a 4-byte field of the first entry's central directory record.
void patch_central_field(std::string& archive, std::size_t field, std::uint32_t value) {
  // Finds the first record by its signature. This relies on the archive having one and on the same
  // four bytes not standing earlier in the entry data.
  const std::size_t record = archive.find("PK\x01\x02");
  // ZIP numbers are little-endian, lowest byte first: 8999 is 0x2327 and is written as 27 23 00
  // 00.
  for (int i = 0; i < 4; ++i) archive[record + field + i] = static_cast<char>(value >> (8 * i));
}
// Offsets from the start of a central directory record. The size is that of the unpacked content;
// changing it leaves the compressed data and the local header as they were.
constexpr std::size_t kCentralCrc = 16;
constexpr std::size_t kCentralSize = 24;

// A local header has 30 fixed bytes, with the name's length at 26 and the extra field's at 28, and
// the data follows both. For "desktop.mjs", 11 characters and no extra field, the data begins at
// 41. Counts from the archive's first byte, so it holds for the first entry only.
std::size_t local_data_offset(const std::string& archive) {
  auto u16 = [&](std::size_t at) {
    // char may be signed, so a byte of 0x80 or more would turn negative and spoil the sum without
    // the cast.
    return static_cast<std::size_t>(static_cast<unsigned char>(archive[at]) |
                                    (static_cast<unsigned char>(archive[at + 1]) << 8));
  };
  return 30 + u16(26) + u16(28);
}

// An entry whose content is `size` zero bytes and that declares `declared`.
BuiltEntry lying_entry(std::string name, std::size_t size, std::uint64_t declared, bool deflated) {
  // Zeros deflate to very little, so a deflated entry of 8 MiB makes only a small archive.
  BuiltEntry entry = file_entry(std::move(name), std::string(size, '\0'));
  entry.deflated = deflated;
  entry.declared_size = declared;
  return entry;
}

// --- success ---------------------------------------------------------------

TEST_F(PackageInstall, GameInstallLeavesFolderRecordAndEventsAndDeletesTheDownload) {
  std::string bytes = install_test::zip_with_tool(scratch(), install_test::game_files("1.4.0"));
  PackageDescriptor d = descriptor("1.4.0", "0123456789ab", bytes);
  Result<std::string> done = install("zerlin", d, bytes);
  ASSERT_TRUE(done.ok()) << done.error();
  EXPECT_EQ(*done, "1.4.0");

  // The whole tree is compared, so a forgotten staging folder, temporary record or download file
  // would show. The "downloads" folder itself stays, empty.
  EXPECT_EQ(install_test::tree_of(data),
            (std::set<std::string>{"downloads/", "games/", "games/zerlin/",
                                   "games/zerlin/1.4.0-0123456789ab/",
                                   "games/zerlin/1.4.0-0123456789ab/assets/",
                                   "games/zerlin/1.4.0-0123456789ab/assets/cover.txt",
                                   "games/zerlin/1.4.0-0123456789ab/desktop.mjs",
                                   "games/zerlin/1.4.0-0123456789ab/package.json", "zerlin.json"}));
  EXPECT_EQ(install_test::read_bytes(data / "zerlin.json"),
            R"({"folder":"1.4.0-0123456789ab","version":"1.4.0"})");
  const fs::path folder = data / "games/zerlin/1.4.0-0123456789ab";
  EXPECT_EQ(install_test::read_bytes(folder / "assets/cover.txt"), std::string(5000, 'c'));

  std::optional<InstalledGame> installed = read_installed_game(data, "zerlin");
  ASSERT_TRUE(installed.has_value());
  EXPECT_TRUE(installed->valid);

  const std::string size = std::to_string(bytes.size());
  // Compared as text, which also fixes the order of the keys. The download is complete when this
  // half begins, so both events give the full size and 100 percent.
  EXPECT_EQ(
      install_test::payload_texts(sink->events()),
      (std::vector<std::string>{R"({"id":"zerlin","percent":100,"phase":"install","received":)" +
                                    size + R"(,"total":)" + size + "}",
                                R"({"id":"zerlin","percent":100,"phase":"ready","received":)" +
                                    size + R"(,"total":)" + size + "}"}));
  for (const auto& event : sink->events()) EXPECT_EQ(event.name, "download-progress");
}

TEST_F(PackageInstall, StoredZip64AndHandBuiltZip64ArchivesInstall) {
  const std::vector<std::pair<std::string, std::function<std::string()>>> makers = {
      {"stored",
       [&] {
         return install_test::zip_with_tool(scratch(), install_test::game_files("1.0.0"), "-0");
       }},
      {"zip64",
       [&] {
         return install_test::zip_with_tool(scratch(), install_test::game_files("1.0.0"), "-fz");
       }},
      {"built zip64",
       [&] {
         install_test::BuildOptions options;
         options.zip64 = true;
         return build_zip({file_entry("desktop.mjs", "export {};"),
                           file_entry("package.json", install_test::package_json("1.0.0"))},
                          options);
       }},
  };
  for (const auto& [label, make] : makers) {
    SCOPED_TRACE(label);
    std::string bytes = make();
    // Both ZIP64 rows get the prefix "bbbb" and the same version, and so the same folder: the
    // third install also replaces the second one's files.
    PackageDescriptor d = descriptor("1.0.0", label == "stored" ? "aaaa" : "bbbb", bytes);
    Result<std::string> done = install("movask", d, bytes);
    ASSERT_TRUE(done.ok()) << done.error();
    std::optional<InstalledGame> installed = read_installed_game(data, "movask");
    ASSERT_TRUE(installed.has_value());
    EXPECT_TRUE(installed->valid);
  }
}

TEST_F(PackageInstall, NamesAreDecodedJoinedAndLinksBecomeRegularFiles) {
  // Names are resolved before they are used. "sub/../x" becomes "x" and leaves no "sub" folder,
  // backslashes separate folders as slashes do, and "win\" with its closing separator is a folder.
  // "..foo" only begins with dots and stays a plain name. Byte 0x82 is "é" in code page 437, which
  // applies to a name without the UTF-8 flag.
  std::vector<BuiltEntry> entries = {
      file_entry("desktop.mjs", "export {};"),
      file_entry("package.json", install_test::package_json("2.0.0")),
      file_entry("sub/../x", "x"),
      file_entry("./a", "a"),
      file_entry("..foo", "foo"),
      file_entry("win\\", ""),
      file_entry("deep/er/c.txt", "c"),
      file_entry("w\\in\\d.txt", "d"),
      file_entry("caf\x82.txt", "cp437"),
      install_test::link_entry("link", "/etc/passwd"),
  };
  BuiltEntry flagged = file_entry("na\xC3\xAFve.txt", "utf8");
  // With the flag set, the name's bytes are taken as UTF-8 and arrive unchanged; read as code page
  // 437 they would give other characters.
  flagged.utf8_flag = true;
  entries.push_back(flagged);
  std::string bytes = build_zip(entries);
  PackageDescriptor d = descriptor("2.0.0", "cccc", bytes);
  Result<std::string> done = install("talvero", d, bytes);
  ASSERT_TRUE(done.ok()) << done.error();

  const fs::path folder = folder_of("talvero", d);
  EXPECT_EQ(install_test::tree_of(folder),
            (std::set<std::string>{"desktop.mjs", "package.json", "x", "a", "..foo", "win/",
                                   "deep/", "deep/er/", "deep/er/c.txt", "w/", "w/in/",
                                   "w/in/d.txt", "caf\xC3\xA9.txt", "link", "na\xC3\xAFve.txt"}));
  struct stat info {};
  // lstat() does not follow links. With stat() a real link would be reported as the regular file
  // it points to, and the check would prove nothing.
  ASSERT_EQ(::lstat((folder / "link").c_str(), &info), 0);
  EXPECT_TRUE(S_ISREG(info.st_mode));
  // The target text of the link entry has become the content of an ordinary file.
  EXPECT_EQ(install_test::read_bytes(folder / "link"), "/etc/passwd");
  // archive modes are not applied: the file gets the process's defaults
  EXPECT_EQ(info.st_mode & 0111, 0u);
}

TEST_F(PackageInstall, RunnerPackageGoesToTheLauncherFolderWithItsExecutableBit) {
  std::string bytes = install_test::zip_with_tool(
      scratch(), {{"Velmora Games.exe", "#!/bin/sh\nexit 0\n"}, {"resources/app.txt", "r"}});
  PackageDescriptor d = descriptor("3.1.0", "dddd", bytes);
  Result<std::string> done = install("launcher", d, bytes);
  ASSERT_TRUE(done.ok()) << done.error();
  const fs::path exe = folder_of("launcher", d) / "Velmora Games.exe";
  struct stat info {};
  ASSERT_EQ(::stat(exe.c_str(), &info), 0);
  // All three execute bits are wanted, though the input file was written with none. Compare the
  // link entry in the test before, whose file must have no execute bit.
  EXPECT_EQ(info.st_mode & 0111, 0111u);
  EXPECT_EQ(install_test::read_bytes(data / "launcher.json"),
            R"({"folder":"3.1.0-ddddeeeeeeee","version":"3.1.0"})");
  EXPECT_FALSE(fs::exists(data / "games"));
}

TEST_F(PackageInstall, DeclaredSizesOfExactlyTheLimitPassAndOneMoreByteFails) {
  const std::string package = install_test::package_json("1.0.0");
  auto archive = [&](std::uint64_t total) {
    BuiltEntry big = file_entry("big/", "");
    // "desktop.mjs" declares 1 byte and "package.json" its own length, so the three declarations
    // add up to exactly `total`. A folder entry has no content to unpack, so the sum can reach the
    // limit without data of that size.
    big.declared_size = total - 1 - package.size();  // a folder entry that declares bytes
    return build_zip({file_entry("desktop.mjs", "x"), file_entry("package.json", package), big});
  };
  std::string exact = archive(kMaxDeclaredInstallSize);
  PackageDescriptor d = descriptor("1.0.0", "eeee", exact);
  Result<std::string> done = install("kestrom", d, exact);
  ASSERT_TRUE(done.ok()) << done.error();
  EXPECT_TRUE(fs::is_directory(folder_of("kestrom", d) / "big"));

  std::string over = archive(kMaxDeclaredInstallSize + 1);
  PackageDescriptor d2 = descriptor("1.0.1", "ffff", over);
  Result<std::string> refused = install("kestrom", d2, over);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "Pacote excede o limite de instalação.");
  EXPECT_TRUE(leftovers("kestrom", "-staging-").empty());
  EXPECT_FALSE(fs::exists(download_file("kestrom", d2)));
  // The refused 1.0.1 must leave 1.0.0 recorded and whole.
  EXPECT_TRUE(read_installed_game(data, "kestrom")->valid);
}

TEST_F(PackageInstall, TheLimitIsCheckedBeforeAnEntryIsRead) {
  // The last entry declares more than it holds: at the limit, reading it shows
  // the lie; one byte over, the limit refuses it before a byte is read.
  auto archive = [&](std::uint64_t declared) {
    BuiltEntry big = file_entry("big.bin", "abc");
    big.declared_size = declared;
    return build_zip({file_entry("desktop.mjs", "x"), big});
  };
  // "desktop.mjs" adds 1 byte, so this sum is exactly the limit and the entry is read, which shows
  // 3 bytes where far more were declared. The archive below declares one more byte, and the limit
  // answers first.
  std::string at_limit = archive(kMaxDeclaredInstallSize - 1);
  Result<std::string> lie = install("jolpen", descriptor("1.0.0", "1111", at_limit), at_limit);
  ASSERT_FALSE(lie.ok());
  // Only the limit's text is ruled out here, since the point is which check speaks first and not
  // how the other one words its error.
  EXPECT_NE(lie.error(), "Pacote excede o limite de instalação.");

  std::string above = archive(kMaxDeclaredInstallSize);
  Result<std::string> limit = install("jolpen", descriptor("1.0.0", "2222", above), above);
  ASSERT_FALSE(limit.ok());
  EXPECT_EQ(limit.error(), "Pacote excede o limite de instalação.");
}

// An entry is held to its declared size while it is written, not only checked
// at its end: what lands on disk never passes the declaration.
TEST_F(PackageInstall, AnEntryStopsAtItsDeclaredSizeWhileItIsWritten) {
  struct Case {
    const char* what;
    std::size_t content;
    std::uint64_t declared;
    bool deflated;
  };
  // The short declarations end the entry almost at once, those of 300000 bytes end it well after
  // the start, and 599999 of 600000 is off by a single byte. Stored and deflated entries are both
  // covered, as their content is read in different ways.
  const Case cases[] = {
      {"deflate, 10 of 8 MiB", 8 << 20, 10, true},
      {"deflate, 300000 of 8 MiB", 8 << 20, 300'000, true},
      {"deflate, one byte short", 600'000, 599'999, true},
      {"stored, 10 of 1 MiB", 1 << 20, 10, false},
      {"stored, 300000 of 1 MiB", 1 << 20, 300'000, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path archive = data / "lying.zip";
    install_test::write_bytes(
        archive, build_zip({file_entry("desktop.mjs", "x"),
                            lying_entry("big.bin", c.content, c.declared, c.deflated)}));
    const fs::path staging = data / "staging";
    fs::create_directories(staging);
    // Unpacks directly instead of through the installer, which would remove the staging folder on
    // failure and with it the half-written file that is measured here.
    Status unpacked = unpack_package_archive(archive, staging);
    ASSERT_FALSE(unpacked.ok());
    EXPECT_EQ(unpacked.error(), "Zip archive inconsistent");
    // The caller removes what was written; until then it holds no more than declared.
    ASSERT_TRUE(fs::exists(staging / "big.bin"));
    // At most and not exactly the declared size: how much was written before the error is left
    // open.
    EXPECT_LE(fs::file_size(staging / "big.bin"), c.declared);
    // Each case starts with an empty staging folder, so the size measured is never that of an
    // earlier case's file.
    fs::remove_all(data);
  }
}

// A sum that wrapped round would come out small and slip under a limit, so the addition has to
// stop at the largest value.
TEST(DeclaredSizeSum, SaturatesInsteadOfWrapping) {
  const std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
  EXPECT_EQ(saturating_add(1, 2), 3u);
  EXPECT_EQ(saturating_add(max, 1), max);
  // Reaches the largest value exactly, without overflow; the line before this goes one beyond and
  // must give the same.
  EXPECT_EQ(saturating_add(max - 1, 1), max);
  // Both halves are 2^63, and their sum of 2^64 would wrap to 0. The overflow is large here, not
  // just by one.
  EXPECT_EQ(saturating_add(max / 2 + 1, max / 2 + 1), max);
  EXPECT_EQ(saturating_add(0, max), max);
}

TEST_F(PackageInstall, FolderlessNestedNameGetsItsFolders) {
  // No entry stands for "a/" or "a/b/", so the folders have to be made from the file's own name.
  std::string bytes = build_zip({file_entry("desktop.mjs", "x"), file_entry("a/b/c.txt", "c")});
  PackageDescriptor d = descriptor("1.0.0", "3333", bytes);
  Result<std::string> done = install("sarnith", d, bytes);
  ASSERT_TRUE(done.ok()) << done.error();
  EXPECT_EQ(install_test::tree_of(folder_of("sarnith", d)),
            (std::set<std::string>{"a/", "a/b/", "a/b/c.txt", "desktop.mjs"}));
  EXPECT_EQ(install_test::read_bytes(folder_of("sarnith", d) / "a/b/c.txt"), "c");
}

TEST_F(PackageInstall, AnEntryOfTheSameNameAgainReplacesTheEarlierOne) {
  // The second content is the shorter one. If the file were opened without being emptied, the tail
  // of the first would still follow "second".
  std::string bytes = build_zip(
      {file_entry("desktop.mjs", "first, and longer"), file_entry("desktop.mjs", "second")});
  PackageDescriptor d = descriptor("1.0.0", "4444", bytes);
  Result<std::string> done = install("dreval", d, bytes);
  ASSERT_TRUE(done.ok()) << done.error();
  EXPECT_EQ(install_test::read_bytes(folder_of("dreval", d) / "desktop.mjs"), "second");
}

TEST_F(PackageInstall, ReinstallingTheSameVersionReplacesTheFolderAndRewritesTheRecord) {
  install_sound("zerlin", "1.4.0", "0123456789ab");
  const std::string record = install_test::read_bytes(data / "zerlin.json");
  const fs::path folder = data / "games/zerlin/1.4.0-0123456789ab";
  // Marks the old copy. The new package has no such file, so it can remain only if the folders
  // were merged instead of replaced.
  install_test::write_bytes(folder / "stale.txt", "from the old copy");

  std::map<std::string, std::string> files = install_test::game_files("1.4.0");
  files["fresh.txt"] = "new";
  std::string bytes = install_test::zip_with_tool(scratch(), files);
  // Same version and prefix as the first install, so the target folder is the same although the
  // bytes differ.
  PackageDescriptor d = descriptor("1.4.0", "0123456789ab", bytes);
  Result<std::string> done = install("zerlin", d, bytes);
  ASSERT_TRUE(done.ok()) << done.error();

  EXPECT_FALSE(fs::exists(folder / "stale.txt"));
  EXPECT_EQ(install_test::read_bytes(folder / "fresh.txt"), "new");
  // The record holds only the folder name and the version, both unchanged, so rewriting it must
  // give the same bytes.
  EXPECT_EQ(install_test::read_bytes(data / "zerlin.json"), record);
  EXPECT_TRUE(leftovers("zerlin", "-replaced-").empty());
  EXPECT_TRUE(leftovers("zerlin", "-staging-").empty());
  EXPECT_TRUE(read_installed_game(data, "zerlin")->valid);
}

TEST_F(PackageInstall, ANewVersionKeepsTheOlderFolderAndTheRecordNamesTheNewOne) {
  install_sound("zerlin", "1.4.0", "0123456789ab");
  install_sound("zerlin", "1.5.0", "abcdef012345");
  // An update puts the new folder beside the old one and does not delete it; only the record
  // decides which one counts as installed.
  EXPECT_TRUE(fs::exists(data / "games/zerlin/1.4.0-0123456789ab/desktop.mjs"));
  EXPECT_TRUE(fs::exists(data / "games/zerlin/1.5.0-abcdef012345/desktop.mjs"));
  EXPECT_EQ(install_test::read_bytes(data / "zerlin.json"),
            R"({"folder":"1.5.0-abcdef012345","version":"1.5.0"})");
  std::optional<InstalledGame> installed = read_installed_game(data, "zerlin");
  ASSERT_TRUE(installed.has_value());
  EXPECT_EQ(installed->version, "1.5.0");
  EXPECT_TRUE(installed->valid);
}

// --- failures of the archive or of an entry ---------------------------------

struct FailureCase {
  // Shown in failures and also turned into the test's name, where characters other than letters
  // and digits are replaced.
  std::string label;
  std::string id;
  // Makes the archive; the folder is scratch space inside the test's own.
  std::function<std::string(const fs::path&)> make;
  // A function instead of a text, so that a row can ask either for the exact message or for a part
  // of it.
  std::function<void(const std::string&)> check_message;
};

std::function<void(const std::string&)> is(std::string expected) {
  return [expected](const std::string& got) { EXPECT_EQ(got, expected); };
}
// Used for the damaged deflate data, where only the beginning of the message is fixed here and the
// library words the rest.
std::function<void(const std::string&)> holds(std::string part) {
  return [part](const std::string& got) { EXPECT_THAT(got, HasSubstr(part)); };
}

std::string sound_zip(const fs::path& scratch, const std::string& options = "") {
  return install_test::zip_with_tool(scratch, install_test::game_files("9.0.0"), options);
}

// Makers of the failing archives, one per way of building them; `scratch` is
// the test's own folder, for Info-ZIP's input files.
using ArchiveMaker = std::function<std::string(const fs::path& scratch)>;

ArchiveMaker bytes_of(std::string bytes) {
  return [bytes](const fs::path&) { return bytes; };
}

// A sound game package cut down to `keep(size)` bytes.
ArchiveMaker sound_zip_cut(std::function<std::size_t(std::size_t)> keep) {
  // `keep` gets the full length and returns how many bytes stay. n / 2 loses the whole end of the
  // archive, while n - 5 cuts into the end record itself, which is 22 bytes long without a
  // comment.
  return [keep](const fs::path& s) {
    std::string bytes = sound_zip(s);
    return bytes.substr(0, keep(bytes.size()));
  };
}

// Info-ZIP's archive of `files`, with its `options`.
ArchiveMaker tool_zip(std::map<std::string, std::string> files, std::string options = "") {
  return [files, options](const fs::path& s) {
    return install_test::zip_with_tool(s, files, options);
  };
}

// Info-ZIP's deflated "desktop.mjs" of `size` bytes, changed by `patch`.
ArchiveMaker deflated(std::size_t size, char fill, std::function<void(std::string&)> patch) {
  return [size, fill, patch](const fs::path& s) {
    // One repeated character compresses well, so the tool deflates the entry rather than storing
    // it, and the patch then works on real deflate data.
    std::string bytes = install_test::zip_with_tool(s, {{"desktop.mjs", std::string(size, fill)}});
    patch(bytes);
    return bytes;
  };
}

// A built archive of one stored "desktop.mjs", its entry changed by `change`.
ArchiveMaker built_entry(std::string content, std::function<void(BuiltEntry&)> change) {
  return [content, change](const fs::path&) {
    BuiltEntry entry = file_entry("desktop.mjs", content);
    // Runs before the archive is built, so the builder writes the changed fields itself and
    // nothing has to be found in the bytes later.
    change(entry);
    return build_zip({entry});
  };
}

// A built archive of "desktop.mjs" and `entries`, with `options`.
ArchiveMaker built(std::vector<BuiltEntry> entries,
                   std::function<void(install_test::BuildOptions&)> options = {},
                   std::function<void(std::string&)> patch = {}) {
  // Placed first, so the package has the file a game needs, and a refusal comes from the entries
  // under test and not from a missing "desktop.mjs".
  entries.insert(entries.begin(), file_entry("desktop.mjs", "x"));
  return [entries, options, patch](const fs::path&) {
    install_test::BuildOptions built_options;
    // Both functions may be left out, and calling an empty std::function throws. `options` acts
    // before the archive is built, `patch` on its finished bytes.
    if (options) options(built_options);
    std::string bytes = build_zip(entries, built_options);
    if (patch) patch(bytes);
    return bytes;
  };
}

ArchiveMaker with_name(std::string name) {
  // The content is sound, so only the name can be the reason for a refusal.
  return built({file_entry(name, "evil")});
}

// General-purpose bit 0: the entry's data is encrypted.
constexpr std::uint16_t kEncryptedFlag = 1;

std::vector<FailureCase> failure_cases() {
  const std::string bad_path = "Arquivo contém caminho inválido.";
  const std::string invalid_zip = "Arquivo ZIP inválido.";
  // entries on this disk, entries in all, directory size: 2^60 each
  const auto vast_directory = [](std::string& bytes) {
    // Searched from the end, since the ZIP64 end record comes after the entries and the directory.
    const std::size_t end64 = bytes.rfind("PK\x06\x06");
    for (std::size_t field : {24u, 32u, 40u}) {
      // Each field has eight bytes, lowest first. Only the last one is set, and 0x10 times 2^56 is
      // 2^60. Believing such a count would mean reserving room for a directory that cannot exist.
      for (int i = 0; i < 8; ++i) bytes[end64 + field + i] = i == 7 ? '\x10' : '\0';
    }
  };
  const auto flagged = [](std::string name) {
    BuiltEntry entry = file_entry(std::move(name), "x");
    entry.utf8_flag = true;
    return entry;
  };
  // The bytes 0xFF and 0xFE occur nowhere in UTF-8, so the flag on this name is plainly untrue.
  BuiltEntry not_utf8 = flagged("a\xFF\xFE.txt");
  return {
      {"not a zip", "zerlin", bytes_of(std::string(4096, 'z')), is(invalid_zip)},
      {"empty file", "zerlin", bytes_of(""), is(invalid_zip)},
      {"truncated", "zerlin", sound_zip_cut([](std::size_t n) { return n / 2; }), is(invalid_zip)},
      {"end record cut short", "zerlin", sound_zip_cut([](std::size_t n) { return n - 5; }),
       is(invalid_zip)},
      {"spans disks", "zerlin", built({}, [](auto& o) { o.disk_number = 1; }), is(invalid_zip)},
      {"ZIP64 end record claiming a vast directory", "zerlin",
       built(
           {}, [](auto& o) { o.zip64 = true; }, vast_directory),
       is(invalid_zip)},
      {"name flagged as UTF-8 that is not", "zerlin", built({not_utf8}), is(invalid_zip)},
      // Byte patterns of UTF-8 that libzip lets through: an overlong "/", a
      // surrogate, a code point above U+10FFFF.
      {"name flagged as UTF-8 holding an overlong form", "zerlin",
       built({flagged("a\xC0\xAF.txt")}), is(invalid_zip)},
      {"name flagged as UTF-8 holding a surrogate", "zerlin", built({flagged("a\xED\xA0\x80.txt")}),
       is(invalid_zip)},
      {"name flagged as UTF-8 beyond U+10FFFF", "zerlin", built({flagged("a\xF4\x90\x80\x80.txt")}),
       is(invalid_zip)},
      {"encrypted entry", "zerlin", tool_zip(install_test::game_files("9.0.0"), "-P secret"),
       is("No password provided")},
      {"bzip2 entry", "zerlin", tool_zip(install_test::game_files("9.0.0"), "-Z bzip2"),
       is("Compression method not supported")},
      {"wrong crc", "zerlin", built_entry("export {};", [](BuiltEntry& e) { e.crc = 0x12345678; }),
       is("CRC error")},
      {"wrong crc of a deflate entry", "zerlin",
       deflated(9000, 'q', [](std::string& b) { patch_central_field(b, kCentralCrc, 0xDEADBEEF); }),
       is("CRC error")},
      {"deflate entry longer than declared", "zerlin",
       deflated(9000, 'q', [](std::string& b) { patch_central_field(b, kCentralSize, 8999); }),
       is("Zip archive inconsistent")},
      {"stored entry shorter than declared", "zerlin",
       built_entry("export {};", [](BuiltEntry& e) { e.declared_size = 11; }),
       is("Zip archive inconsistent")},
      {"deflate entry declaring 10 bytes that inflates to 8 MiB", "zerlin",
       built({lying_entry("big.bin", 8 << 20, 10, true)}), is("Zip archive inconsistent")},
      {"stored entry longer than declared", "zerlin",
       built({lying_entry("big.bin", 100'000, 10, false)}), is("Zip archive inconsistent")},
      {"damaged deflate data", "zerlin",
       // a block type that does not exist
       deflated(20000, 'd', [](std::string& b) { b[local_data_offset(b)] = '\xFF'; }),
       holds("Zlib error")},
      {"../x", "zerlin", with_name("../x"), is(bad_path)},
      {"a/../../x", "zerlin", with_name("a/../../x"), is(bad_path)},
      {"/a", "zerlin", with_name("/a"), is(bad_path)},
      {"\\a", "zerlin", with_name("\\a"), is(bad_path)},
      {"C:a", "zerlin", with_name("C:a"), is(bad_path)},
      {"a\\..\\..\\x", "zerlin", with_name("a\\..\\..\\x"), is(bad_path)},
      {"NUL in name", "zerlin", with_name(std::string("a\0b", 3)), is(bad_path)},
      // An entry that fails two checks gets the text of the one that comes first.
      {"encrypted entry named ../x", "zerlin",
       [](const fs::path&) {
         BuiltEntry entry = file_entry("../x", "evil");
         // Only the flag claims encryption; the data is plain. The expected text shows that
         // encryption is reported before the name is judged.
         entry.more_flags = kEncryptedFlag;
         return build_zip({file_entry("desktop.mjs", "x"), entry});
       },
       is("No password provided")},
      {"oversized entry named ../x", "zerlin",
       [](const fs::path&) {
         BuiltEntry entry = file_entry("../x", "evil");
         // The name is reported before the limit. With the row above, the order is encryption,
         // then name, then size.
         entry.declared_size = kMaxDeclaredInstallSize + 1;
         return build_zip({file_entry("desktop.mjs", "x"), entry});
       },
       is(bad_path)},
      {"desktop.mjs only in a sub-folder", "zerlin",
       tool_zip({{"game/desktop.mjs", "x"}, {"game/package.json", "{}"}}),
       is("Pacote inválido (desktop.mjs ausente).")},
      {"runner without its executable", "launcher",
       tool_zip({{"bin/Velmora Games.exe", "x"}, {"a.txt", "a"}}),
       is("Pacote inválido (Velmora Games.exe ausente).")},
      {"game package holding only the runner's file", "zerlin",
       tool_zip({{"Velmora Games.exe", "x"}}), is("Pacote inválido (desktop.mjs ausente).")},
  };
}

class PackageInstallFailure : public PackageInstall,
                              public ::testing::WithParamInterface<FailureCase> {};

TEST_P(PackageInstallFailure, RemovesStagingAndDownloadAndLeavesTheInstalledVersion) {
  const FailureCase& c = GetParam();
  // An earlier version is installed and must come through untouched.
  std::string previous_record;
  // The runner row has no earlier version, because install_sound() makes a game package without
  // the runner's executable. That row checks instead that no record appears.
  if (c.id != "launcher") {
    install_sound(c.id, "1.0.0", "0000aaaa");
    previous_record = install_test::read_bytes(data / (c.id + ".json"));
  }
  // Taken after the first install, so it already holds the empty "downloads" folder, and the trees
  // can be compared for equality afterwards.
  const std::set<std::string> before = install_test::tree_of(data);
  // The first install has sent events of its own. A fresh sink leaves only those of the failing
  // install, and `progress` has to be rebuilt because it was made with the old one.
  sink = std::make_shared<install_test::RecordingSink>();
  progress = DownloadProgressEvents(sink);

  std::string bytes = c.make(scratch());
  PackageDescriptor d = descriptor("9.0.0", "9999", bytes);
  Result<std::string> done = install(c.id, d, bytes);
  ASSERT_FALSE(done.ok());
  c.check_message(done.error());

  EXPECT_TRUE(leftovers(c.id, "-staging-").empty());
  EXPECT_FALSE(fs::exists(download_file(c.id, d)));
  EXPECT_TRUE(fs::is_directory(home(c.id)));  // made in the second step, and kept
  EXPECT_FALSE(fs::exists(folder_of(c.id, d)));
  // A name that climbed two levels out of the staging folder would land in "games", one that
  // climbed three in the data folder. A climb of one level ends in the home folder, which the
  // comparison of the trees below covers.
  EXPECT_FALSE(fs::exists(data / "x"));
  EXPECT_FALSE(fs::exists(data / "games/x"));
  if (c.id != "launcher") {
    EXPECT_EQ(install_test::tree_of(data), before);
    EXPECT_EQ(install_test::read_bytes(data / (c.id + ".json")), previous_record);
    EXPECT_TRUE(read_installed_game(data, c.id)->valid);
  } else {
    EXPECT_FALSE(fs::exists(data / "launcher.json"));
  }
  // The install had begun but never announced itself as ready.
  EXPECT_EQ(phases(), std::vector<std::string>{"install"});
}

INSTANTIATE_TEST_SUITE_P(Rows, PackageInstallFailure, ::testing::ValuesIn(failure_cases()),
                         [](const ::testing::TestParamInfo<FailureCase>& info) {
                           // Test names may hold only letters, digits and underscores. Different
                           // labels can come out alike, as "/a" and "\a" both give "_a", so the
                           // row's index is added to keep the names unique.
                           std::string name;
                           for (char c : info.param.label) {
                             name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                           }
                           return name + "_" + std::to_string(info.index);
                         });

// --- failures of the file system --------------------------------------------

TEST_F(PackageInstall, MissingDownloadFileGivesTheSystemTextAndRemovesTheStaging) {
  std::string bytes = sound_zip(scratch());
  PackageDescriptor d = descriptor("1.0.0", "5555", bytes);
  // Calls the installer directly, because install() would first write the very file that has to be
  // missing.
  Result<std::string> done =
      install_downloaded_package(progress, data, "zerlin", d, download_file("zerlin", d));
  ASSERT_FALSE(done.ok());
  EXPECT_EQ(done.error(), "No such file or directory (os error 2)");
  EXPECT_TRUE(leftovers("zerlin", "-staging-").empty());
  EXPECT_TRUE(fs::is_directory(home("zerlin")));
}

TEST_F(PackageInstall, HomeFolderThatCannotBeMadeKeepsTheDownload) {
  // "games" is a file, so no folder can be made below it, and the system answers with "Not a
  // directory".
  install_test::write_bytes(data / "games", "a file where the folder should be");
  std::string bytes = sound_zip(scratch());
  PackageDescriptor d = descriptor("1.0.0", "6666", bytes);
  Result<std::string> done = install("zerlin", d, bytes);
  ASSERT_FALSE(done.ok());
  EXPECT_EQ(done.error(), "Not a directory (os error 20)");
  // A failure this early says nothing about the archive, so the download is kept. This differs
  // from the failing archives above, which are deleted.
  EXPECT_TRUE(fs::exists(download_file("zerlin", d)));
  EXPECT_EQ(
      install_test::tree_of(data),
      (std::set<std::string>{
          "downloads/", "downloads/" + download_file("zerlin", d).filename().string(), "games"}));
}

TEST_F(PackageInstall, StagingFolderThatCannotBeMadeKeepsTheDownload) {
  // The home folder exists before it is locked, so making it is no problem and the staging folder
  // inside it is the first thing that fails.
  fs::create_directories(home("zerlin"));
  ImmutableAttribute locked(home("zerlin"));
  if (!locked.set()) GTEST_SKIP() << "the file system here has no immutable attribute";
  std::string bytes = sound_zip(scratch());
  PackageDescriptor d = descriptor("1.0.0", "7777", bytes);
  Result<std::string> done = install("zerlin", d, bytes);
  ASSERT_FALSE(done.ok());
  EXPECT_EQ(done.error(), "Operation not permitted (os error 1)");
  EXPECT_TRUE(fs::exists(download_file("zerlin", d)));
  EXPECT_TRUE(fs::is_empty(home("zerlin")));
}

TEST_F(PackageInstall, FolderThatCannotBeMovedAsideLeavesTheStagingInPlace) {
  PackageDescriptor first = install_sound("zerlin", "1.4.0", "0123456789ab");
  const std::string record = install_test::read_bytes(data / "zerlin.json");
  const fs::path folder = data / "games/zerlin/1.4.0-0123456789ab";
  // Locks the installed folder itself and not its parent: the staging folder can still be made
  // beside it, but the old folder cannot be renamed. The install therefore gets through unpacking
  // and fails at the first move of the swap.
  ImmutableAttribute locked(folder);
  if (!locked.set()) GTEST_SKIP() << "the file system here has no immutable attribute";

  std::string bytes = install_test::zip_with_tool(scratch(), install_test::game_files("1.4.0"));
  PackageDescriptor d = descriptor("1.4.0", "0123456789ab", bytes);
  Result<std::string> done = install("zerlin", d, bytes);
  ASSERT_FALSE(done.ok());
  EXPECT_EQ(done.error(), "Operation not permitted (os error 1)");

  std::vector<std::string> staging = leftovers("zerlin", "-staging-");
  ASSERT_EQ(staging.size(), 1u);
  // The staging folder is complete, not a partial copy, since the failure comes after the last
  // entry was unpacked.
  EXPECT_EQ(install_test::tree_of(home("zerlin") / staging[0]),
            (std::set<std::string>{"assets/", "assets/cover.txt", "desktop.mjs", "package.json"}));
  EXPECT_TRUE(leftovers("zerlin", "-replaced-").empty());
  EXPECT_TRUE(fs::exists(download_file("zerlin", d)));
  EXPECT_EQ(install_test::read_bytes(data / "zerlin.json"), record);
  EXPECT_TRUE(read_installed_game(data, "zerlin")->valid);
}

// The final move fails: the folder it would have replaced comes back (or,
// should that move fail too, stays under its replaced name), the staging
// folder goes, and the record and the download file stay as they were.
TEST_F(PackageInstall, FinalMoveThatFailsPutsTheOldFolderBackAndRemovesTheStaging) {
  struct Case {
    std::string label;
    bool installed_before;  // the same version is already in place
    bool move_back_fails;
  };
  const Case cases[] = {
      {"first install", false, false},
      {"reinstall", true, false},
      {"reinstall, move back fails too", true, true},
  };
  // Each case has its own game, so folders and downloads left by one cannot be mistaken for those
  // of the next.
  const std::string game_ids[] = {"zerlin", "movask", "talvero"};
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    const std::string& id = game_ids[i];
    SCOPED_TRACE(c.label);
    std::string record;
    if (c.installed_before) {
      install_sound(id, "1.4.0", "0123456789ab");
      // The folder name needs only the version and the digest, so a descriptor for empty bytes
      // finds the installed copy. The added file tells that copy from a freshly unpacked one.
      install_test::write_bytes(folder_of(id, descriptor("1.4.0", "0123456789ab", "")) / "old.txt",
                                "old copy");
      record = install_test::read_bytes(data / (id + ".json"));
    }
    std::string bytes = install_test::zip_with_tool(scratch(), install_test::game_files("1.4.0"));
    PackageDescriptor d = descriptor("1.4.0", "0123456789ab", bytes);

    // Set only now, since the first install above needs its own final move to succeed. Both are
    // cleared before the first ASSERT, which could otherwise leave the test with moves still
    // failing for later ones.
    fail_staging_move = true;
    fail_replaced_move = c.move_back_fails;
    Result<std::string> done = install(id, d, bytes);
    fail_staging_move = false;
    fail_replaced_move = false;

    ASSERT_FALSE(done.ok());
    EXPECT_EQ(done.error(),
              "Não foi possível concluir a instalação: Invalid cross-device link (os error 18)");
    EXPECT_TRUE(leftovers(id, "-staging-").empty());
    EXPECT_TRUE(fs::exists(download_file(id, d)));
    const std::vector<std::string> replaced = leftovers(id, "-replaced-");
    if (!c.installed_before) {
      // Nothing was there before, so nothing is moved aside or brought back.
      EXPECT_FALSE(fs::exists(folder_of(id, d)));
      EXPECT_TRUE(replaced.empty());
      EXPECT_FALSE(fs::exists(data / (id + ".json")));
    } else if (!c.move_back_fails) {
      // The marker file proves that this is the old folder returned, not the new one.
      EXPECT_EQ(install_test::read_bytes(folder_of(id, d) / "old.txt"), "old copy");
      EXPECT_TRUE(replaced.empty());
      EXPECT_EQ(install_test::read_bytes(data / (id + ".json")), record);
      EXPECT_TRUE(read_installed_game(data, id)->valid);
    } else {
      EXPECT_FALSE(fs::exists(folder_of(id, d)));
      // With the way back blocked too, the old copy must survive under its other name. The record
      // is unchanged, although the folder it names is not at its place.
      ASSERT_EQ(replaced.size(), 1u);
      EXPECT_EQ(install_test::read_bytes(home(id) / replaced[0] / "old.txt"), "old copy");
      EXPECT_EQ(install_test::read_bytes(data / (id + ".json")), record);
    }
  }
}

// --- durability -----------------------------------------------------------

// Notes every flush and move while it lives; `fail` makes the flush of a
// path ending with it fail.
class FileCallLog {
 public:
  explicit FileCallLog(std::string fail = "") {
    // The old notes go and the failing path is set before logging begins, so no call is judged by
    // half-prepared state. The state is shared by the whole program, so only one log may live at a
    // time.
    std::lock_guard<std::mutex> hold(file_calls_mutex);
    file_calls.clear();
    failing_flush = std::move(fail);
    log_file_calls = true;
  }
  ~FileCallLog() {
    // Logging stops first; after that the path can be cleared without a flush being checked
    // against it.
    log_file_calls = false;
    std::lock_guard<std::mutex> hold(file_calls_mutex);
    failing_flush.clear();
  }
  std::vector<std::string> calls() const {
    // Returns a copy made under the lock, which stays usable after the log has ended.
    std::lock_guard<std::mutex> hold(file_calls_mutex);
    return file_calls;
  }
};

// Where `call` stands in `calls`; fails the test when it is not there.
std::size_t position_of(const std::vector<std::string>& calls, const std::string& call) {
  auto found = std::find(calls.begin(), calls.end(), call);
  EXPECT_NE(found, calls.end()) << call << " never happened";
  // When the call is missing this is the length of the list, beyond every real position, so a
  // check that it came earlier than something fails as well.
  return static_cast<std::size_t>(found - calls.begin());
}

// After a power loss the record must not name a folder that is not whole:
// every unpacked file and folder is flushed before the package folder is
// moved into place, the new name before the record is moved over the old
// one, the record's temporary file before that move, and the data folder
// after it.
TEST_F(PackageInstall, EverythingTheRecordNamesIsFlushedBeforeTheRecordIsMoved) {
  for (const std::string id : {"zerlin", "launcher"}) {
    SCOPED_TRACE(id);
    std::map<std::string, std::string> files = install_test::game_files("1.4.0");
    // The runner's package is refused without this file; the game files beside it do no harm.
    if (id == "launcher") files["Velmora Games.exe"] = "#!/bin/sh\n";
    files["deep/er/data.bin"] = std::string(100'000, 'd');
    std::string bytes = install_test::zip_with_tool(scratch(), files);
    PackageDescriptor d = descriptor("1.4.0", "0123456789ab", bytes);
    std::vector<std::string> calls;
    {
      FileCallLog log;
      Result<std::string> done = install(id, d, bytes);
      ASSERT_TRUE(done.ok()) << done.error();
      calls = log.calls();
    }
    const fs::path target = folder_of(id, d);
    // The staging name is not known beforehand, so the swap is found by its target: the one move
    // that ends at the package folder.
    const auto swap = std::find_if(calls.begin(), calls.end(), [&](const std::string& call) {
      return call.starts_with("rename ") && call.ends_with(" " + target.string());
    });
    ASSERT_NE(swap, calls.end());
    const std::size_t swapped = static_cast<std::size_t>(swap - calls.begin());
    // Cuts the source out of the noted text: "rename " takes 7 characters and the space before the
    // target one more. For "rename /a/s /a/t", 16 long with a target of 4, that is 4 characters
    // from position 7: "/a/s".
    const std::string staging = swap->substr(7, swap->size() - 8 - target.string().size());
    ASSERT_THAT(staging, HasSubstr("-staging-"));

    // The tree is read at its final place, but the flushes were noted before the move, so each
    // name is looked up below the staging path.
    std::set<std::string> unpacked = install_test::tree_of(target);
    // The empty name stands for the staging folder itself, which has to be flushed like the
    // folders in it.
    unpacked.insert("");
    for (std::string relative : unpacked) {
      // tree_of() marks folders with a closing slash, while the noted paths have none.
      if (relative.ends_with("/")) relative.pop_back();
      const std::string flushed = relative.empty() ? staging : staging + "/" + relative;
      EXPECT_LT(position_of(calls, "fsync " + flushed), swapped) << relative;
    }
    const std::string record = (data / (id + ".json")).string();
    const std::size_t recorded = position_of(calls, "rename " + record + ".tmp " + record);
    // The moved folder's name is stored in the home folder, and the home folder's name in its
    // parent, so both must be on disk before the record points there. For the runner the parent is
    // the data folder, which is flushed again at the very end; position_of() finds the earlier
    // flush.
    for (const fs::path& folder : {home(id), home(id).parent_path()}) {
      const std::size_t flushed = position_of(calls, "fsync " + folder.string());
      EXPECT_GT(flushed, swapped) << folder;
      EXPECT_LT(flushed, recorded) << folder;
    }
    EXPECT_LT(position_of(calls, "fsync " + record + ".tmp"), recorded);
    // The last call of all: the record's own new name is lasting only once the folder that holds
    // it is flushed.
    EXPECT_EQ(calls.back(), "fsync " + data.string());
    if (id != "launcher") {
      EXPECT_TRUE(read_installed_game(data, id)->valid);
    }
  }
}

// A flush that fails is a write that may not have landed: the install fails
// with the system's text, and the record keeps naming the folder it named.
TEST_F(PackageInstall, AFlushThatFailsFailsTheInstall) {
  struct Case {
    std::string label;
    std::string failing;  // the end of the path whose flush fails
    // Tells whether the failing flush comes after the swap, and so whether the new folder and the
    // download remain.
    bool new_folder_in_place;
  };
  // Matched against the end of the path: "/assets" hits the folder but not the file in it, and
  // "/games/zerlin" hits the home folder but not the staging folder inside.
  const Case cases[] = {
      {"an unpacked file", "/assets/cover.txt", false},
      {"an unpacked folder", "/assets", false},
      {"the home folder after the swap", "/games/zerlin", true},
      {"the record", "/zerlin.json.tmp", true},
  };
  install_sound("zerlin", "1.4.0", "0123456789ab");
  const std::string record = install_test::read_bytes(data / "zerlin.json");
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.label);
    std::string bytes = install_test::zip_with_tool(scratch(), install_test::game_files("1.5.0"));
    // Gives each case its own folder: the second has version 1.5.1 and a digest that begins with
    // "abcdef012341". None of them is the installed 1.4.0, so its folder is never moved aside.
    PackageDescriptor d =
        descriptor("1.5." + std::to_string(i), "abcdef01234" + std::to_string(i), bytes);
    // Only a starting value, so that the result can be declared outside the block that limits the
    // log's life.
    Result<std::string> done = fail("not run");
    {
      // The failing flush lasts just for this install; the clean-up and the next case's
      // preparation run without it.
      FileCallLog log(c.failing);
      done = install("zerlin", d, bytes);
    }
    ASSERT_FALSE(done.ok());
    EXPECT_EQ(done.error(), "Input/output error (os error 5)");
    EXPECT_EQ(install_test::read_bytes(data / "zerlin.json"), record);
    EXPECT_TRUE(read_installed_game(data, "zerlin")->valid);
    EXPECT_TRUE(leftovers("zerlin", "-staging-").empty());
    EXPECT_EQ(fs::exists(folder_of("zerlin", d)), c.new_folder_in_place);
    // Before the swap the download goes with the staging folder; after it, it stays.
    EXPECT_EQ(fs::exists(download_file("zerlin", d)), c.new_folder_in_place);
    // Whatever a case may leave is removed, so the next one again starts with version 1.4.0 and
    // its record alone.
    fs::remove_all(folder_of("zerlin", d));
    fs::remove(data / "zerlin.json.tmp");
    fs::remove_all(data / "downloads");
  }
}

TEST_F(PackageInstall, RecordThatCannotBeWrittenLeavesTheNewFolderAndKeepsTheDownload) {
  install_sound("zerlin", "1.4.0", "0123456789ab");
  // A folder with something in it where the record goes: the final move fails.
  fs::remove(data / "zerlin.json");
  // A file cannot be renamed over a folder, so the record's temporary file can be written but not
  // moved into place.
  install_test::write_bytes(data / "zerlin.json" / "blocker", "x");

  std::string bytes = install_test::zip_with_tool(scratch(), install_test::game_files("1.5.0"));
  PackageDescriptor d = descriptor("1.5.0", "abcdef012345", bytes);
  Result<std::string> done = install("zerlin", d, bytes);
  ASSERT_FALSE(done.ok());
  EXPECT_EQ(done.error(), "Is a directory (os error 21)");
  // The swap was complete before the record failed and is not undone: both versions are on disk,
  // and the download stays as well.
  EXPECT_TRUE(fs::exists(data / "games/zerlin/1.5.0-abcdef012345/desktop.mjs"));
  EXPECT_TRUE(fs::exists(data / "games/zerlin/1.4.0-0123456789ab/desktop.mjs"));
  EXPECT_TRUE(fs::exists(data / "zerlin.json.tmp"));
  EXPECT_TRUE(fs::exists(download_file("zerlin", d)));
  EXPECT_TRUE(leftovers("zerlin", "-staging-").empty());
  // "install" is sent again after "ready", so the last phase a listener sees is not one that
  // claims success.
  EXPECT_EQ(phases(), (std::vector<std::string>{"install", "ready", "install"}));
}

}  // namespace
}  // namespace velmora
