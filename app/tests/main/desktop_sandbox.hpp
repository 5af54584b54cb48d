#pragma once

// A desktop of the test program's own: HOME, the XDG folders, the temporary
// folder and the session bus all point into one fresh folder, so that no test
// can start a real program, write into the user's Downloads or leave files
// behind. GLib reads these variables once per process, so the sandbox is set up
// once, before the first test, as a global test environment.
//
// Without a viewer, no program is registered for any file type: opening a file
// with its default program fails. With one, a small script stands in for the
// default program of text and PDF files and notes every file it is given.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "support/temporary_folder.hpp"

namespace velmora::testing {

class DesktopSandbox : public ::testing::Environment {
 public:
  enum class Viewer { none, recording };

  explicit DesktopSandbox(Viewer viewer) : viewer_(viewer) {}

  void SetUp() override;  // the sandbox goes with the object, when the program ends

  // The sandbox's HOME (it has no Downloads folder of its own).
  std::filesystem::path home() const;
  // A fresh empty folder inside the sandbox, for one test's own use.
  std::filesystem::path new_folder(const std::string& name) const;

  // The files below `folder` that the viewer was given so far, in order. The
  // viewer starts apart from the test, so another test's opening may still
  // arrive late: a test looks only at its own folder.
  std::vector<std::filesystem::path> opened_below(const std::filesystem::path& folder) const;
  // Waits until the viewer has been given `count` files below `folder`, or the
  // time is up; returns what it was given.
  std::vector<std::filesystem::path> wait_for_opened_below(
      const std::filesystem::path& folder, std::size_t count,
      std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;

 private:
  Viewer viewer_;
  std::unique_ptr<TemporaryFolder> root_;
};

// The sandbox that the test program registered.
DesktopSandbox& desktop_sandbox();

// Registers the program's sandbox; call once, from a namespace-scope initialiser.
DesktopSandbox* register_desktop_sandbox(DesktopSandbox::Viewer viewer);

}  // namespace velmora::testing
