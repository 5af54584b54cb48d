#include "platform/file_ops.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/os_error.hpp"

// Written on the POSIX calls rather than std::filesystem: the failures must
// carry the system call's own errno, and the tree walks work relative to an
// open folder (openat with O_NOFOLLOW) so that a folder swapped for a link
// while it is walked is never followed.

namespace velmora {

namespace {

// Closes a descriptor when it leaves scope.
class FdCloser {
 public:
  explicit FdCloser(int fd) : fd_(fd) {}
  FdCloser(const FdCloser&) = delete;
  FdCloser& operator=(const FdCloser&) = delete;
  ~FdCloser() {
    if (fd_ >= 0) ::close(fd_);
  }
  int release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_;
};

// Writes the bytes as the file's whole content (created or truncated),
// flushing them to disk before the close when `flush` is set.
Status write_whole_file(const std::filesystem::path& path, std::string_view contents, bool flush) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return last_os_failure();
  FdCloser closer(fd);
  if (Status written = write_all(fd, contents); !written) return written;
  if (flush) {
    if (Status flushed = flush_fd(fd); !flushed) return flushed;
  }
  // A delayed write error (a full disk on some file systems) shows up here.
  if (::close(closer.release()) != 0 && errno != EINTR) return last_os_failure();
  return {};
}

bool is_dot_entry(const char* name) {
  return std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0;
}

int open_dir_below(int parent_fd, const char* name) {
  return ::openat(parent_fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// Empties the folder open at dir_fd (taking the descriptor over). Returns the
// first errno met, 0 when everything went.
int remove_contents(int dir_fd) {
  DIR* dir = ::fdopendir(dir_fd);
  if (dir == nullptr) {
    int error = errno;
    ::close(dir_fd);
    return error;
  }
  int first_error = 0;
  auto note = [&first_error](int error) {
    if (first_error == 0) first_error = error;
  };
  while (true) {
    errno = 0;
    dirent* entry = ::readdir(dir);
    if (entry == nullptr) {
      if (errno != 0) note(errno);
      break;
    }
    if (is_dot_entry(entry->d_name)) continue;
    struct stat info {};
    if (::fstatat(dir_fd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno != ENOENT) note(errno);
      continue;
    }
    if (S_ISDIR(info.st_mode)) {
      int child_fd = open_dir_below(dir_fd, entry->d_name);
      if (child_fd < 0) {
        note(errno);
        continue;
      }
      if (int error = remove_contents(child_fd)) note(error);
      if (::unlinkat(dir_fd, entry->d_name, AT_REMOVEDIR) != 0) note(errno);
    } else if (::unlinkat(dir_fd, entry->d_name, 0) != 0 && errno != ENOENT) {
      note(errno);
    }
  }
  ::closedir(dir);
  return first_error;
}

// Flushes every regular file and folder below the folder open at dir_fd, and
// then the folder itself, taking the descriptor over. Returns the first errno
// met, 0 when everything went.
int flush_below(int dir_fd) {
  DIR* dir = ::fdopendir(dir_fd);
  if (dir == nullptr) {
    int error = errno;
    ::close(dir_fd);
    return error;
  }
  int first_error = 0;
  auto note = [&first_error](int error) {
    if (first_error == 0) first_error = error;
  };
  while (true) {
    errno = 0;
    dirent* entry = ::readdir(dir);
    if (entry == nullptr) {
      if (errno != 0) note(errno);
      break;
    }
    if (is_dot_entry(entry->d_name)) continue;
    struct stat info {};
    if (::fstatat(dir_fd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
      note(errno);
      continue;
    }
    if (S_ISDIR(info.st_mode)) {
      int child_fd = open_dir_below(dir_fd, entry->d_name);
      if (child_fd < 0) {
        note(errno);
        continue;
      }
      if (int error = flush_below(child_fd)) note(error);
    } else if (S_ISREG(info.st_mode)) {
      int fd = ::openat(dir_fd, entry->d_name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
      if (fd < 0) {
        note(errno);
        continue;
      }
      if (::fsync(fd) != 0) note(errno);
      ::close(fd);
    }
  }
  if (::fsync(dir_fd) != 0) note(errno);
  ::closedir(dir);
  return first_error;
}

}  // namespace

Status flush_tree(const std::filesystem::path& root) {
  int dir_fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (dir_fd < 0) return last_os_failure();
  if (int error = flush_below(dir_fd)) return os_failure(error);
  return {};
}

Status flush_fd(int fd) {
  if (::fsync(fd) != 0) return last_os_failure();
  return {};
}

void start_writeback(int fd) {
  // Only a hint: a file system that cannot do it loses nothing but time.
  (void)::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
}

Status flush_folder(const std::filesystem::path& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return last_os_failure();
  FdCloser closer(fd);
  return flush_fd(fd);
}

Status write_file_flushed(const std::filesystem::path& path, std::string_view contents) {
  return write_whole_file(path, contents, /*flush=*/true);
}

Status replace_file(const std::filesystem::path& temporary, const std::filesystem::path& path,
                    std::string_view contents) {
  if (Status written = write_file_flushed(temporary, contents); !written) return written;
  if (Status moved = rename_over(temporary, path); !moved) return moved;
  // Once the move is made, a power loss can at worst bring back the old
  // file, whole; a folder that will not flush changes nothing in that.
  (void)flush_folder(path.parent_path().empty() ? "." : path.parent_path());
  return {};
}

Result<std::string> read_file(const std::filesystem::path& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return last_os_failure();
  FdCloser closer(fd);
  std::string contents;
  struct stat info {};
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0) {
    contents.reserve(static_cast<std::size_t>(info.st_size));
  }
  char buffer[64 * 1024];
  while (true) {
    ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      return last_os_failure();
    }
    if (got == 0) break;
    contents.append(buffer, static_cast<std::size_t>(got));
  }
  return contents;
}

Status write_file(const std::filesystem::path& path, std::string_view contents) {
  return write_whole_file(path, contents, /*flush=*/false);
}

Status write_all(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t written = ::write(fd, data.data(), data.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return last_os_failure();
    }
    data.remove_prefix(static_cast<std::size_t>(written));
  }
  return {};
}

Status rename_over(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) return last_os_failure();
  return {};
}

Status remove_file(const std::filesystem::path& path) {
  if (::unlink(path.c_str()) != 0) return last_os_failure();
  return {};
}

Status remove_tree(const std::filesystem::path& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return last_os_failure();
  if (!S_ISDIR(info.st_mode)) return remove_file(path);
  int dir_fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (dir_fd < 0) return last_os_failure();
  int first_error = remove_contents(dir_fd);
  if (::rmdir(path.c_str()) != 0 && first_error == 0) first_error = errno;
  if (first_error != 0) return os_failure(first_error);
  return {};
}

// By hand rather than std::filesystem::create_directories so that the text is
// mkdir's own errno: "File exists" when a file stands where the folder goes,
// "Not a directory" when a file stands in the way higher up. The folder itself
// is tried first; parents are made only when it is missing one (as mkdir -p).
Status create_dirs(const std::filesystem::path& path) {
  if (path.empty()) return os_failure(ENOENT);
  auto made_or_there = [&path] {
    if (::mkdir(path.c_str(), 0777) == 0) return 0;
    int error = errno;
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return 0;
    return error;
  };
  int error = made_or_there();
  if (error != ENOENT) return error == 0 ? Status() : os_failure(error);
  std::filesystem::path parent = path.parent_path();
  if (parent.empty() || parent == path) return os_failure(error);
  if (Status made = create_dirs(parent); !made) return made;
  error = made_or_there();
  return error == 0 ? Status() : os_failure(error);
}

Result<std::vector<DirEntry>> list_dir(const std::filesystem::path& path) {
  int dir_fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir_fd < 0) return last_os_failure();
  DIR* dir = ::fdopendir(dir_fd);
  if (dir == nullptr) {
    int error = errno;
    ::close(dir_fd);
    return os_failure(error);
  }
  std::vector<DirEntry> entries;
  int error = 0;
  while (true) {
    errno = 0;
    dirent* entry = ::readdir(dir);
    if (entry == nullptr) {
      error = errno;
      break;
    }
    if (is_dot_entry(entry->d_name)) continue;
    struct stat info {};
    if (::fstatat(dir_fd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
    DirEntry item;
    item.name = entry->d_name;
    item.is_dir = S_ISDIR(info.st_mode);
    item.is_symlink = S_ISLNK(info.st_mode);
    item.size = item.is_dir ? 0 : static_cast<std::uint64_t>(info.st_size);
    entries.push_back(std::move(item));
  }
  ::closedir(dir);
  // A listing that breaks off after its first entries still gives those: the
  // callers count what they can reach rather than nothing.
  if (error != 0 && entries.empty()) return os_failure(error);
  return entries;
}

}  // namespace velmora
