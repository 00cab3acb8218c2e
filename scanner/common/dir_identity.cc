/*
 * Identifies a directory by the device and inode numbers of stat, which follows links, so that
 * every route to it meets the same entry in a set.
 */
#include "scanner/common/dir_identity.h"

#include <sys/stat.h>

namespace velkor::scanner {

std::optional<DirIdentity> dir_identity(const std::filesystem::path& dir) {
  struct stat info;
  if (::stat(dir.c_str(), &info) != 0) return std::nullopt;
  return DirIdentity{static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
}

bool VisitedDirs::first_visit(const std::filesystem::path& dir) { return first_visit(dir_identity(dir)); }

bool VisitedDirs::first_visit(const std::optional<DirIdentity>& identity) {
  if (!identity) return true;
  // insert gives false for an identity already held.
  return seen_.insert(*identity).second;
}

}  // namespace velkor::scanner
