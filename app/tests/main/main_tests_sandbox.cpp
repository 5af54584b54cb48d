// Every test of main_tests runs in a desktop of its own with no program for any
// file type and no Downloads folder: commands such as `help` and
// `download_guide` can run from any test without opening a window on the
// machine or writing into the user's folders.

#include "desktop_sandbox.hpp"

namespace {

[[maybe_unused]] velmora::testing::DesktopSandbox* const kSandbox =
    velmora::testing::register_desktop_sandbox(velmora::testing::DesktopSandbox::Viewer::none);

}  // namespace
