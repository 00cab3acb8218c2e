#pragma once
// The identity of a directory on its file system, so a descent that follows
// directory links visits each directory once: a link back to an ancestor
// (`up -> ..`) ends there instead of looping, and links that lead to the
// same directory by many routes cannot multiply the work.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>

namespace velkor::scanner {

struct DirIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;

  auto operator<=>(const DirIdentity&) const = default;
};

// Nothing when the directory cannot be examined.
std::optional<DirIdentity> dir_identity(const std::filesystem::path& dir);

// The directories a descent has entered.
class VisitedDirs {
 public:
  // True the first time a directory is offered. A directory that cannot be
  // examined cannot be listed either, so it is always new: descending into it
  // costs one failed listing and cannot loop.
  bool first_visit(const std::filesystem::path& dir);
  // The same for a directory whose identity was looked up already (nothing
  // when it could not be).
  bool first_visit(const std::optional<DirIdentity>& identity);

 private:
  std::set<DirIdentity> seen_;
};

}  // namespace velkor::scanner
