#pragma once
// The one way to read a file that belongs to a workspace.
//
// A workspace is outside input: a cloned repository may hold a manifest that
// is a link to /dev/zero, to /dev/stdin, to a FIFO or to a private key in
// the user's home. A read therefore
//   - refuses anything but a regular file before it reads a byte (a FIFO
//     is opened without blocking, then refused by its type),
//   - stops at a size cap, also when the file grows while it is read,
//   - refuses a file that, with every link resolved, lies outside the
//     workspace root (the resolved path is that of the opened file itself,
//     so a link swapped in between check and open cannot slip through).
// Error texts name the file as given and never quote its content or the
// target of a refused link.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "model/result.h"

namespace velkor::files {

// Manifests and configuration files.
inline constexpr std::uint64_t kManifestSizeCap = std::uint64_t{16} << 20;
// Source files: generous, so only generated or hostile files meet it.
inline constexpr std::uint64_t kSourceSizeCap = std::uint64_t{32} << 20;

enum class ReadFailure {
  kSystem,       // the platform refused (missing file, no permission, ...)
  kNotRegular,   // a directory, device, FIFO or socket
  kTooLarge,     // above the cap
  kOutsideRoot,  // a link leads outside the workspace root
};

struct ReadError {
  ReadFailure failure = ReadFailure::kSystem;
  int error_number = 0;    // kSystem: the errno value
  std::uint64_t cap = 0;   // kTooLarge: the cap that was met

  // What went wrong without the path: "No such file or directory", "not a
  // regular file", "larger than 16 MiB", "a link that leads outside the
  // workspace".
  std::string reason() const;
  // "<path>: <reason>", the path as given, invalid UTF-8 replaced.
  std::string describe(const std::filesystem::path& path) const;
};

// The root a read must stay within, resolved once for many reads.
class WorkspaceRoot {
 public:
  // A root that cannot be resolved contains nothing.
  explicit WorkspaceRoot(const std::filesystem::path& root);

  const std::filesystem::path& canonical() const { return canonical_; }
  // Whether a resolved (canonical) path is the root or lies below it,
  // compared component by component.
  bool contains(const std::filesystem::path& resolved) const;

 private:
  std::filesystem::path canonical_;
  bool resolved_ = false;
};

// One state of a file as the file system describes it: which file it is
// (device, inode), its type and size, and when its content and its inode
// last changed. Any write to the file, a rename, a new hard link or a change
// of owner or mode gives a later change time, which no program can set back.
struct FileVersion {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::uint32_t mode = 0;
  std::int64_t size = 0;
  std::int64_t modified_seconds = 0;
  std::int64_t modified_nanoseconds = 0;
  std::int64_t changed_seconds = 0;
  std::int64_t changed_nanoseconds = 0;

  bool operator==(const FileVersion&) const = default;
};

// The version of the file `path` leads to (links followed); nothing when it
// cannot be looked up.
std::optional<FileVersion> current_file_version(const std::filesystem::path& path);
// The same for the entry `name` of the open directory `dir_fd`.
std::optional<FileVersion> current_file_version_at(int dir_fd, const char* name);
// The same for the open file `fd`.
std::optional<FileVersion> current_file_version_of(int fd);

// The whole file as bytes. `root` may be null: then only the type and size
// rules apply (for files the user named outright, not found in a workspace).
// `opened`, when given, receives the version of the file that was read, as
// it stood when it was opened.
Result<std::string, ReadError> read_workspace_file(const std::filesystem::path& path, const WorkspaceRoot* root,
                                                  std::uint64_t cap, FileVersion* opened = nullptr);

// Whether `path`, with every link resolved, lies inside `root`; false when
// it cannot be resolved.
bool resolves_inside(const std::filesystem::path& path, const WorkspaceRoot& root);

}  // namespace velkor::files
