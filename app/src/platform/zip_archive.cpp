#include "platform/zip_archive.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <optional>
#include <string_view>
#include <utility>

#include "platform/os_error.hpp"
#include "platform/text_decoding.hpp"

namespace velmora {

namespace {

std::string zip_error_text(int code) {
  zip_error_t error;
  zip_error_init_with_code(&error, code);
  std::string text = zip_error_strerror(&error);
  zip_error_fini(&error);
  return text;
}

std::string zip_error_text(zip_error_t* error) {
  return zip_error_strerror(error);
}

std::string zlib_error_text(int status) {
  zip_error_t error;
  zip_error_init(&error);
  zip_error_set(&error, ZIP_ER_ZLIB, status);
  std::string text = zip_error_strerror(&error);
  zip_error_fini(&error);
  return text;
}

// ---------------------------------------------------------------------------
// libzip turns a NUL byte inside an entry name into a space and keeps the
// general-purpose flags to itself, so a name holding NUL could not be told
// from one holding a space, nor a UTF-8 name from a code page 437 one. This
// small reader takes both from the central directory; libzip has already read
// the same records, and the two readings must agree on every entry.

std::uint16_t le16(const unsigned char* p) {
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
std::uint32_t le32(const unsigned char* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
std::uint64_t le64(const unsigned char* p) {
  return static_cast<std::uint64_t>(le32(p)) | (static_cast<std::uint64_t>(le32(p + 4)) << 32);
}

constexpr std::uint32_t kEndOfDirectorySignature = 0x06054b50;
constexpr std::uint32_t kZip64LocatorSignature = 0x07064b50;
constexpr std::uint32_t kZip64EndOfDirectorySignature = 0x06064b50;
constexpr std::uint32_t kDirectoryRecordSignature = 0x02014b50;
constexpr std::size_t kEndOfDirectorySize = 22;
constexpr std::size_t kZip64LocatorSize = 20;
constexpr std::size_t kZip64EndOfDirectorySize = 56;
constexpr std::size_t kDirectoryRecordSize = 46;
constexpr std::uint16_t kUtf8NameFlag = 1u << 11;
constexpr std::uint16_t kUnicodePathExtraField = 0x7075;

bool read_at(int fd, void* buffer, std::size_t length, std::uint64_t offset) {
  auto* out = static_cast<unsigned char*>(buffer);
  while (length > 0) {
    ssize_t got = ::pread(fd, out, length, static_cast<off_t>(offset));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    out += got;
    length -= static_cast<std::size_t>(got);
    offset += static_cast<std::uint64_t>(got);
  }
  return true;
}

struct DirectoryName {
  std::string raw;
  bool utf8_flag = false;
  // libzip puts the name of an Info-ZIP Unicode Path field in place of the
  // stored one; such names are not compared.
  bool has_unicode_path_field = false;
};

bool has_extra_field(std::string_view extra, std::uint16_t wanted) {
  while (extra.size() >= 4) {
    auto* p = reinterpret_cast<const unsigned char*>(extra.data());
    std::uint16_t id = le16(p);
    std::size_t length = le16(p + 2);
    if (id == wanted) return true;
    if (extra.size() - 4 < length) return false;
    extra.remove_prefix(4 + length);
  }
  return false;
}

std::optional<std::vector<DirectoryName>> read_directory_names(int fd) {
  struct stat info {};
  if (::fstat(fd, &info) != 0 || info.st_size < static_cast<off_t>(kEndOfDirectorySize)) {
    return std::nullopt;
  }
  const auto file_size = static_cast<std::uint64_t>(info.st_size);
  const std::size_t tail_size =
      static_cast<std::size_t>(std::min<std::uint64_t>(file_size, kEndOfDirectorySize + 0xFFFF));
  std::vector<unsigned char> tail(tail_size);
  if (!read_at(fd, tail.data(), tail_size, file_size - tail_size)) return std::nullopt;

  // The last end record whose comment fits in the file, searched from the end.
  std::optional<std::size_t> end_at;
  for (std::size_t pos = tail_size - kEndOfDirectorySize + 1; pos-- > 0;) {
    if (le32(&tail[pos]) != kEndOfDirectorySignature) continue;
    if (pos + kEndOfDirectorySize + le16(&tail[pos + 20]) <= tail_size) {
      end_at = pos;
      break;
    }
  }
  if (!end_at) return std::nullopt;
  const unsigned char* end = &tail[*end_at];
  std::uint64_t count = le16(end + 10);
  std::uint64_t directory_size = le32(end + 12);
  std::uint64_t directory_offset = le32(end + 16);

  const std::uint64_t end_offset = file_size - tail_size + *end_at;
  if (end_offset >= kZip64LocatorSize) {
    std::array<unsigned char, kZip64LocatorSize> locator{};
    if (!read_at(fd, locator.data(), locator.size(), end_offset - kZip64LocatorSize)) {
      return std::nullopt;
    }
    if (le32(locator.data()) == kZip64LocatorSignature) {
      std::array<unsigned char, kZip64EndOfDirectorySize> end64{};
      if (!read_at(fd, end64.data(), end64.size(), le64(locator.data() + 8)) ||
          le32(end64.data()) != kZip64EndOfDirectorySignature) {
        return std::nullopt;
      }
      count = le64(end64.data() + 32);
      directory_size = le64(end64.data() + 40);
      directory_offset = le64(end64.data() + 48);
    }
  }

  // The end records' counts are the archive's word only: no more records can
  // be reserved for than the file itself could hold.
  std::vector<DirectoryName> names;
  names.reserve(static_cast<std::size_t>(
      std::min<std::uint64_t>(count, std::min(directory_size, file_size) / kDirectoryRecordSize)));
  std::uint64_t cursor = directory_offset;
  std::string variable;
  for (std::uint64_t i = 0; i < count; ++i) {
    std::array<unsigned char, kDirectoryRecordSize> record{};
    if (!read_at(fd, record.data(), record.size(), cursor) ||
        le32(record.data()) != kDirectoryRecordSignature) {
      return std::nullopt;
    }
    const std::size_t name_length = le16(&record[28]);
    const std::size_t extra_length = le16(&record[30]);
    const std::size_t comment_length = le16(&record[32]);
    variable.resize(name_length + extra_length);
    if (!read_at(fd, variable.data(), variable.size(), cursor + kDirectoryRecordSize)) {
      return std::nullopt;
    }
    DirectoryName name;
    name.raw = variable.substr(0, name_length);
    name.utf8_flag = (le16(&record[8]) & kUtf8NameFlag) != 0;
    name.has_unicode_path_field =
        has_extra_field(std::string_view(variable).substr(name_length), kUnicodePathExtraField);
    names.push_back(std::move(name));
    cursor += kDirectoryRecordSize + name_length + extra_length + comment_length;
  }
  return names;
}

bool same_name_as_libzip(const DirectoryName& ours, const char* libzip_raw) {
  if (ours.has_unicode_path_field) return true;
  if (libzip_raw == nullptr) return false;
  std::string expected = ours.raw;
  std::replace(expected.begin(), expected.end(), '\0', ' ');
  return expected == libzip_raw;
}

}  // namespace

// --- ZipFile ---------------------------------------------------------------

ZipFile::ZipFile(ZipFile&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

ZipFile& ZipFile::operator=(ZipFile&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

ZipFile::~ZipFile() {
  if (fd_ >= 0) ::close(fd_);
}

Result<ZipFile> ZipFile::open(const std::filesystem::path& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return fail(last_os_error_text());
  return ZipFile(fd);
}

// --- ZipEntryStream --------------------------------------------------------

// libzip hands inflated data through a stack of sources that move it in 8 KiB
// steps; reading the entry's raw bytes from libzip and inflating them here in
// large steps unpacks about a quarter faster. The checks at the end are
// libzip's own (CRC-32 first, then the size) and fail with its own texts; the
// size is also held to its declaration as the data comes.
struct ZipEntryStream::State {
  zip_file_t* raw = nullptr;  // the entry's stored bytes
  bool deflated = false;
  z_stream inflater{};
  bool inflater_ready = false;
  std::unique_ptr<unsigned char[]> input;
  bool input_ended = false;
  bool stream_ended = false;
  bool finished = false;
  std::uint32_t expected_crc = 0;
  std::uint64_t expected_size = 0;
  uLong crc = crc32(0, nullptr, 0);
  std::uint64_t produced = 0;
  Result<std::size_t> outcome = std::size_t{0};

  ~State() {
    if (inflater_ready) inflateEnd(&inflater);
    if (raw != nullptr) zip_fclose(raw);
  }

  // The end of the entry's data; every later read gives the same outcome.
  Result<std::size_t> finish() {
    finished = true;
    if (static_cast<std::uint32_t>(crc) != expected_crc) {
      outcome = fail(zip_error_text(ZIP_ER_CRC));
    } else if (produced != expected_size) {
      outcome = fail(zip_error_text(ZIP_ER_INCONS));
    }
    return outcome;
  }

  // Bytes beyond the declared size are never handed out: an entry that
  // declares 10 bytes and inflates to gigabytes stops at its first surplus
  // byte, with the text the size check at the end would have given.
  Result<std::size_t> count(const char* data, std::size_t length) {
    if (length > expected_size - produced) {
      finished = true;
      outcome = fail(zip_error_text(ZIP_ER_INCONS));
      return outcome;
    }
    crc = crc32_z(crc, reinterpret_cast<const Bytef*>(data), length);
    produced += length;
    return length;
  }

  Result<std::size_t> read_stored(char* buffer, std::size_t capacity) {
    zip_int64_t got = zip_fread(raw, buffer, capacity);
    if (got < 0) return fail(zip_error_text(zip_file_get_error(raw)));
    if (got == 0) return finish();
    return count(buffer, static_cast<std::size_t>(got));
  }

  Result<std::size_t> read_deflated(char* buffer, std::size_t capacity) {
    while (true) {
      if (stream_ended) return finish();
      if (inflater.avail_in == 0 && !input_ended) {
        zip_int64_t got = zip_fread(raw, input.get(), kInputSize);
        if (got < 0) return fail(zip_error_text(zip_file_get_error(raw)));
        if (got == 0) input_ended = true;
        inflater.next_in = input.get();
        inflater.avail_in = static_cast<uInt>(got);
      }
      // Data that ends before its stream does: the checks tell what is missing.
      if (inflater.avail_in == 0 && input_ended) return finish();
      const auto room = static_cast<uInt>(std::min<std::size_t>(capacity, 1u << 30));
      inflater.next_out = reinterpret_cast<Bytef*>(buffer);
      inflater.avail_out = room;
      const int status = inflate(&inflater, Z_NO_FLUSH);
      if (status == Z_STREAM_END) {
        stream_ended = true;
      } else if (status != Z_OK && status != Z_BUF_ERROR) {
        return fail(zlib_error_text(status));
      }
      const std::size_t made = room - inflater.avail_out;
      if (made > 0) return count(buffer, made);
      // No progress with input and room both there: nothing more will come.
      if (status == Z_BUF_ERROR && inflater.avail_in > 0) return finish();
    }
  }

  static constexpr std::size_t kInputSize = 256 * 1024;
};

ZipEntryStream::ZipEntryStream(std::unique_ptr<State> state) : state_(std::move(state)) {}
ZipEntryStream::ZipEntryStream(ZipEntryStream&& other) noexcept = default;
ZipEntryStream& ZipEntryStream::operator=(ZipEntryStream&& other) noexcept = default;
ZipEntryStream::~ZipEntryStream() = default;

Result<std::size_t> ZipEntryStream::read(char* buffer, std::size_t capacity) {
  if (state_->finished) return state_->outcome;
  return state_->deflated ? state_->read_deflated(buffer, capacity)
                          : state_->read_stored(buffer, capacity);
}

// --- ZipArchive ------------------------------------------------------------

ZipArchive::ZipArchive(ZipArchive&& other) noexcept
    : archive_(std::exchange(other.archive_, nullptr)), entries_(std::move(other.entries_)) {}

ZipArchive& ZipArchive::operator=(ZipArchive&& other) noexcept {
  if (this != &other) {
    if (archive_ != nullptr) zip_discard(archive_);
    archive_ = std::exchange(other.archive_, nullptr);
    entries_ = std::move(other.entries_);
  }
  return *this;
}

ZipArchive::~ZipArchive() {
  if (archive_ != nullptr) zip_discard(archive_);
}

Result<ZipArchive> ZipArchive::read(ZipFile file) {
  std::optional<std::vector<DirectoryName>> names = read_directory_names(file.fd_);

  int code = ZIP_ER_OK;
  zip_t* archive = zip_fdopen(file.fd_, ZIP_RDONLY, &code);
  if (archive == nullptr) return fail(zip_error_text(code));
  file.fd_ = -1;  // libzip has taken the descriptor over
  ZipArchive result(archive, {});

  const zip_int64_t count = zip_get_num_entries(archive, 0);
  if (!names || count < 0 || static_cast<std::uint64_t>(count) != names->size()) {
    return fail(zip_error_text(ZIP_ER_INCONS));
  }
  result.entries_.reserve(names->size());
  for (zip_uint64_t index = 0; index < names->size(); ++index) {
    DirectoryName& name = (*names)[index];
    if (!same_name_as_libzip(name, zip_get_name(archive, index, ZIP_FL_ENC_RAW))) {
      return fail(zip_error_text(ZIP_ER_INCONS));
    }
    // libzip checks a flagged name's byte pattern only, so overlong forms,
    // surrogates and code points above U+10FFFF would pass as UTF-8.
    if (name.utf8_flag && !is_valid_utf8(name.raw)) return fail(zip_error_text(ZIP_ER_INCONS));
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(archive, index, 0, &stat) != 0) {
      return fail(zip_error_text(zip_get_error(archive)));
    }
    if ((stat.valid & ZIP_STAT_SIZE) == 0) return fail(zip_error_text(ZIP_ER_INCONS));
    result.entries_.push_back(ZipEntryInfo{std::move(name.raw), name.utf8_flag, stat.size});
  }
  return result;
}

Result<ZipEntryStream> ZipArchive::open_entry(std::uint64_t index) {
  zip_stat_t stat;
  zip_stat_init(&stat);
  if (zip_stat_index(archive_, index, 0, &stat) != 0) {
    return fail(zip_error_text(zip_get_error(archive_)));
  }
  // libzip reads bzip2 too; the launcher's packages are stored or Deflate only.
  if ((stat.valid & ZIP_STAT_COMP_METHOD) == 0 ||
      (stat.comp_method != ZIP_CM_STORE && stat.comp_method != ZIP_CM_DEFLATE)) {
    return fail(zip_error_text(ZIP_ER_COMPNOTSUPP));
  }
  if ((stat.valid & ZIP_STAT_CRC) == 0) return fail(zip_error_text(ZIP_ER_INCONS));
  // Opened as libzip reads it first, so that libzip alone decides whether the
  // entry can be read (encryption, the local header), then opened raw.
  zip_file_t* checked = zip_fopen_index(archive_, index, 0);
  if (checked == nullptr) return fail(zip_error_text(zip_get_error(archive_)));
  zip_fclose(checked);

  auto state = std::make_unique<ZipEntryStream::State>();
  state->raw = zip_fopen_index(archive_, index, ZIP_FL_COMPRESSED);
  if (state->raw == nullptr) return fail(zip_error_text(zip_get_error(archive_)));
  state->expected_crc = stat.crc;
  state->expected_size = stat.size;
  state->deflated = stat.comp_method == ZIP_CM_DEFLATE;
  if (state->deflated) {
    state->input = std::make_unique<unsigned char[]>(ZipEntryStream::State::kInputSize);
    const int status = inflateInit2(&state->inflater, -MAX_WBITS);  // raw Deflate, as in ZIP
    if (status != Z_OK) {
      return fail(zlib_error_text(status));
    }
    state->inflater_ready = true;
  }
  return ZipEntryStream(std::move(state));
}

}  // namespace velmora
