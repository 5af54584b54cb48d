/*
 * Runs the installer from the release service to the installed folder. A test makes package bytes,
 * publish() cuts them into parts in the service's folder and describes them, and install() hands
 * that descriptor to install_package. The recording sink collects the progress events meanwhile,
 * so result, data folder and phases can be checked together. publish() has to come first, because
 * the descriptor carries the sizes and digests of what the service will send.
 */
#include "releases/install_package.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "install_support.hpp"
#include "main/events.hpp"
#include "main/installed_game.hpp"
#include "platform/sha256.hpp"
#include "releases/package_names.hpp"
#include "releases/release_service_fixture.hpp"

namespace velmora {
namespace {

namespace fs = std::filesystem;

// The whole installer against the test release service: the package is cut
// into parts that the service serves from its folder.
class InstallPackage : public ::testing::Test {
 protected:
  void TearDown() override { install_test::expect_nothing_beside_the_data_folder(temp.path()); }

  // Every digest is computed from the bytes really written, for the package and for each part. A
  // test that wants a failure has to bring it in elsewhere.
  PackageDescriptor publish(const std::string& id, const std::string& version,
                            const std::string& bytes, std::size_t parts) {
    PackageDescriptor descriptor;
    descriptor.version = version;
    descriptor.size = bytes.size();
    descriptor.sha256 = sha256_hex(bytes).value();
    // Rounded up, so that `parts` pieces cover all bytes: 10 bytes in 3 parts give a size of 4 and
    // parts of 4, 4 and 2.
    const std::size_t part_size = (bytes.size() + parts - 1) / parts;
    for (std::size_t i = 0; i < parts; ++i) {
      // substr() throws when its start lies past the end. With 5 bytes in 4 parts the size is 2
      // and the last start would be 6; held to 5, it gives an empty part.
      std::string part = bytes.substr(std::min(bytes.size(), i * part_size), part_size);
      std::string path = "/packages/" + id + "/" + version + "/part-" + std::to_string(i);
      // The leading slash has to go: joining a path with an absolute one drops the left side, and
      // the part would land outside the service's folder.
      install_test::write_bytes(service.root() / path.substr(1), part);
      descriptor.parts.push_back(PackagePart{path, part.size(), sha256_hex(part).value()});
    }
    return descriptor;
  }

  Result<std::string> install(const std::string& id, const PackageDescriptor& descriptor) {
    return install_package(progress, service.config(""), data, id, descriptor);
  }

  // Runs of one phase count once, as the number of download events is not fixed here. A phase that
  // came back later would show again.
  std::vector<std::string> phases() const {
    std::vector<std::string> out;
    for (const auto& event : sink->events()) {
      std::string phase = event.json()["phase"];
      if (out.empty() || out.back() != phase) out.push_back(phase);
    }
    return out;
  }

  // Members are made in this order: `data` needs `temp`, and `progress` needs `sink`.
  testing::ReleaseService service;
  testing::TemporaryFolder temp;
  fs::path data = temp.path() / "data";
  std::shared_ptr<install_test::RecordingSink> sink =
      std::make_shared<install_test::RecordingSink>();
  DownloadProgressEvents progress{sink};
};

TEST_F(InstallPackage, DownloadsUnpacksSwapsAndRecordsAGame) {
  std::string bytes = install_test::zip_with_tool(temp.path(), install_test::game_files("1.4.0"));
  PackageDescriptor descriptor = publish("zerlin", "1.4.0", bytes, 3);
  Result<std::string> done = install("zerlin", descriptor);
  ASSERT_TRUE(done.ok()) << done.error();
  EXPECT_EQ(*done, "1.4.0");

  std::optional<InstalledGame> installed = read_installed_game(data, "zerlin");
  ASSERT_TRUE(installed.has_value());
  EXPECT_TRUE(installed->valid);
  EXPECT_EQ(installed->folder, *package_folder_name(descriptor));
  EXPECT_TRUE(fs::is_empty(data / "downloads"));
  EXPECT_EQ(phases(), (std::vector<std::string>{"download", "install", "ready"}));
  const std::vector<install_test::SentEvent> events = sink->events();
  for (std::size_t i = events.size() - 2; i < events.size(); ++i) {
    EXPECT_EQ(events[i].json()["percent"], 100);
    EXPECT_EQ(events[i].json()["received"], bytes.size());
    EXPECT_EQ(events[i].json()["total"], bytes.size());
  }
  std::vector<std::string> requests = service.requests();
  // One request for each part, so none was fetched twice.
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0], "GET /packages/zerlin/1.4.0/part-0");
}

TEST_F(InstallPackage, InstallsTheRunnerPackageAsAProgram) {
  std::string bytes = install_test::zip_with_tool(
      temp.path(), {{"Velmora Games.exe", "#!/bin/sh\necho runner\n"}, {"lib/x.txt", "x"}});
  PackageDescriptor descriptor = publish("launcher", "2.0.0", bytes, 1);
  Result<std::string> done = install("launcher", descriptor);
  ASSERT_TRUE(done.ok()) << done.error();
  const fs::path exe = data / "launcher" / *package_folder_name(descriptor) / "Velmora Games.exe";
  struct stat info {};
  ASSERT_EQ(::stat(exe.c_str(), &info), 0);
  // The input file was written without an execute bit, so the bit found here comes from the
  // installer.
  EXPECT_NE(info.st_mode & S_IXUSR, 0u);
  EXPECT_EQ(install_test::read_bytes(data / "launcher.json"),
            R"({"folder":")" + *package_folder_name(descriptor) + R"(","version":"2.0.0"})");
}

TEST_F(InstallPackage, AFailedDownloadNeverStartsTheInstallHalf) {
  std::string bytes = install_test::zip_with_tool(temp.path(), install_test::game_files("1.4.0"));
  PackageDescriptor descriptor = publish("zerlin", "1.4.0", bytes, 2);
  // Only the second part is missing, so the package fails although its first part can be served.
  service.set_behaviour(R"({"/packages/zerlin/1.4.0/part-1": {"status": 404}})");
  Result<std::string> done = install("zerlin", descriptor);
  ASSERT_FALSE(done.ok());
  EXPECT_EQ(done.error(), "Download indisponível. Tente novamente.");
  EXPECT_FALSE(fs::exists(data / "games"));
  EXPECT_TRUE(fs::is_empty(data / "downloads"));
  EXPECT_EQ(phases(), std::vector<std::string>{"download"});
}

TEST_F(InstallPackage, AProvenDownloadThatIsNoZipArchiveIsRefusedAndDeleted) {
  // The digests match these bytes, so the download passes and the refusal comes from opening the
  // archive.
  PackageDescriptor descriptor = publish("movask", "1.0.0", std::string(100000, 'n'), 2);
  Result<std::string> done = install("movask", descriptor);
  ASSERT_FALSE(done.ok());
  EXPECT_EQ(done.error(), "Arquivo ZIP inválido.");
  EXPECT_TRUE(fs::is_empty(data / "downloads"));
  // is_empty() throws for a missing path, so this also shows that the home folder stays.
  EXPECT_TRUE(fs::is_empty(data / "games/movask"));
  EXPECT_FALSE(fs::exists(data / "movask.json"));
}

TEST_F(InstallPackage, AnIdOutsideTheRulesTouchesNothing) {
  std::string bytes = install_test::zip_with_tool(temp.path(), install_test::game_files("1.0.0"));
  PackageDescriptor descriptor = publish("zerlin", "1.0.0", bytes, 1);
  // Published under a sound id and installed under another, so the id alone is at fault.
  Result<std::string> done = install("../zerlin", descriptor);
  ASSERT_FALSE(done.ok());
  EXPECT_EQ(done.error(), "Pacote inválido.");
  EXPECT_FALSE(fs::exists(data));
  EXPECT_TRUE(sink->events().empty());
}

}  // namespace
}  // namespace velmora
