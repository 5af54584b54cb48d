// The ZIP reader on arbitrary bytes: the central directory with its names and
// flags, then every entry inflated. No crash and no sanitizer report, and what
// the reader promises holds: a name flagged as UTF-8 is UTF-8, the entry-name
// rule keeps its promise on every name, and an entry read to its end without
// a failure gave exactly the size the archive declares for it.

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "entry_name_checks.hpp"
#include "platform/text_decoding.hpp"
#include "platform/zip_archive.hpp"

namespace {

using velmora::fuzz::require;

// The archive lives in a memory file that the reader opens again by its name.
int memory_file() {
  static const int fd = ::memfd_create("fuzz-zip", MFD_CLOEXEC);
  return fd;
}

// Entries may share their data, so one small input could inflate the same
// large stream many times over; past this many bytes an input is left there.
constexpr std::uint64_t kInflateBudget = 64u << 20;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const int fd = memory_file();
  require(fd >= 0);
  require(::ftruncate(fd, 0) == 0);
  require(::pwrite(fd, data, size, 0) == static_cast<ssize_t>(size));

  velmora::Result<velmora::ZipFile> file =
      velmora::ZipFile::open("/proc/self/fd/" + std::to_string(fd));
  require(file.ok());
  velmora::Result<velmora::ZipArchive> archive = velmora::ZipArchive::read(std::move(*file));
  if (!archive) return 0;

  static char buffer[64 * 1024];
  std::uint64_t budget = kInflateBudget;
  for (std::uint64_t index = 0; index < archive->entry_count(); ++index) {
    const velmora::ZipEntryInfo& info = archive->entry(index);
    if (info.utf8_flag) require(velmora::is_valid_utf8(info.raw_name));
    velmora::fuzz::check_entry_name(velmora::decode_entry_name(info.raw_name, info.utf8_flag));

    velmora::Result<velmora::ZipEntryStream> stream = archive->open_entry(index);
    if (!stream) continue;
    std::uint64_t produced = 0;
    while (budget > 0) {
      const std::size_t room =
          static_cast<std::size_t>(std::min<std::uint64_t>(sizeof buffer, budget));
      velmora::Result<std::size_t> got = stream->read(buffer, room);
      if (!got) break;
      if (*got == 0) {
        require(produced == info.declared_size);
        // Once ended, the entry stays ended.
        velmora::Result<std::size_t> again = stream->read(buffer, room);
        require(again.ok() && *again == 0);
        break;
      }
      require(*got <= room);
      produced += *got;
      budget -= *got;
    }
  }
  return 0;
}
