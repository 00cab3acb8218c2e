#include "files/workspace_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <system_error>

#include "model/unicode_text.h"

namespace velkor::files {

namespace fs = std::filesystem;

namespace {

// Closes a descriptor when its owner ends.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

Err<ReadError> system_error(int error_number) { return Err(ReadError{ReadFailure::kSystem, error_number, 0}); }
Err<ReadError> failure(ReadFailure kind, std::uint64_t cap = 0) { return Err(ReadError{kind, 0, cap}); }

// Where an open descriptor really leads. The kernel's own record of the
// opened file, so no link can be swapped in after the check.
std::optional<fs::path> opened_path(int fd, const fs::path& path) {
  std::array<char, 4096> buffer;
  const std::string link = "/proc/self/fd/" + std::to_string(fd);
  const ssize_t n = ::readlink(link.c_str(), buffer.data(), buffer.size());
  if (n > 0 && static_cast<std::size_t>(n) < buffer.size()) return fs::path(std::string(buffer.data(), n));
  // Without /proc the path is resolved by name instead.
  std::error_code ec;
  fs::path resolved = fs::canonical(path, ec);
  if (ec) return std::nullopt;
  return resolved;
}

FileVersion version_of(const struct stat& st) {
  FileVersion version;
  version.device = static_cast<std::uint64_t>(st.st_dev);
  version.inode = static_cast<std::uint64_t>(st.st_ino);
  version.mode = static_cast<std::uint32_t>(st.st_mode);
  version.size = static_cast<std::int64_t>(st.st_size);
  version.modified_seconds = static_cast<std::int64_t>(st.st_mtim.tv_sec);
  version.modified_nanoseconds = static_cast<std::int64_t>(st.st_mtim.tv_nsec);
  version.changed_seconds = static_cast<std::int64_t>(st.st_ctim.tv_sec);
  version.changed_nanoseconds = static_cast<std::int64_t>(st.st_ctim.tv_nsec);
  return version;
}

std::string mebibytes(std::uint64_t bytes) {
  if (bytes % (std::uint64_t{1} << 20) == 0) return std::to_string(bytes >> 20) + " MiB";
  return std::to_string(bytes) + " bytes";
}

}  // namespace

std::string ReadError::reason() const {
  switch (failure) {
    case ReadFailure::kSystem: return std::strerror(error_number);
    case ReadFailure::kNotRegular: return "not a regular file";
    case ReadFailure::kTooLarge: return "larger than " + mebibytes(cap);
    case ReadFailure::kOutsideRoot: return "a link that leads outside the workspace";
  }
  return "unreadable";
}

std::string ReadError::describe(const fs::path& path) const { return lossy_utf8(path.native()) + ": " + reason(); }

WorkspaceRoot::WorkspaceRoot(const fs::path& root) {
  std::error_code ec;
  canonical_ = fs::canonical(root, ec);
  resolved_ = !ec;
}

bool WorkspaceRoot::contains(const fs::path& resolved) const {
  if (!resolved_) return false;
  auto root_it = canonical_.begin();
  auto it = resolved.begin();
  for (; root_it != canonical_.end(); ++root_it, ++it) {
    // A trailing empty component ("/a/b/") matches nothing further.
    if (root_it->empty()) continue;
    if (it == resolved.end() || *it != *root_it) return false;
  }
  return true;
}

bool resolves_inside(const fs::path& path, const WorkspaceRoot& root) {
  std::error_code ec;
  fs::path resolved = fs::canonical(path, ec);
  return !ec && root.contains(resolved);
}

std::optional<FileVersion> current_file_version(const fs::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return version_of(st);
}

std::optional<FileVersion> current_file_version_at(int dir_fd, const char* name) {
  struct stat st {};
  if (::fstatat(dir_fd, name, &st, 0) != 0) return std::nullopt;
  return version_of(st);
}

std::optional<FileVersion> current_file_version_of(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return std::nullopt;
  return version_of(st);
}

Result<std::string, ReadError> read_workspace_file(const fs::path& path, const WorkspaceRoot* root,
                                                  std::uint64_t cap, FileVersion* opened) {
  // The type is known before the open: a device is never opened at all.
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return system_error(errno);
  if (S_ISDIR(st.st_mode)) return system_error(EISDIR);
  if (!S_ISREG(st.st_mode)) return failure(ReadFailure::kNotRegular);

  Descriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (fd.get() < 0) return system_error(errno);
  if (::fstat(fd.get(), &st) != 0) return system_error(errno);
  if (S_ISDIR(st.st_mode)) return system_error(EISDIR);
  if (!S_ISREG(st.st_mode)) return failure(ReadFailure::kNotRegular);
  if (root != nullptr) {
    std::optional<fs::path> where = opened_path(fd.get(), path);
    if (!where || !root->contains(*where)) return failure(ReadFailure::kOutsideRoot);
  }
  if (static_cast<std::uint64_t>(st.st_size) > cap) return failure(ReadFailure::kTooLarge, cap);
  if (opened != nullptr) *opened = version_of(st);

  // Read straight into the text, one byte more than the size so that the
  // end usually shows at once; the file may grow after the size test.
  std::string text(static_cast<std::size_t>(st.st_size) + 1, '\0');
  std::size_t filled = 0;
  for (;;) {
    if (filled == text.size()) text.resize(std::min<std::uint64_t>(text.size() * 2, cap + 1));
    const ssize_t n = ::read(fd.get(), text.data() + filled, text.size() - filled);
    if (n < 0) {
      if (errno == EINTR) continue;
      return system_error(errno);
    }
    if (n == 0) break;
    filled += static_cast<std::size_t>(n);
    if (filled > cap) return failure(ReadFailure::kTooLarge, cap);
  }
  text.resize(filled);
  return text;
}

}  // namespace velkor::files
