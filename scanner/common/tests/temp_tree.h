#pragma once
// A throw-away directory tree for one test, removed when the test ends.

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <string_view>

namespace velkor::testing {

class TempTree {
 public:
  TempTree() {
    std::random_device random;
    root_ = std::filesystem::temp_directory_path() / ("velkor-test-" + std::to_string(random()) + "-" +
                                                      std::to_string(::getpid()));
    std::filesystem::create_directories(root_);
  }
  ~TempTree() {
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }
  TempTree(const TempTree&) = delete;
  TempTree& operator=(const TempTree&) = delete;

  const std::filesystem::path& root() const { return root_; }
  std::filesystem::path path(std::string_view relative) const { return root_ / relative; }

  // Writes a file, making its parent directories.
  std::filesystem::path file(std::string_view relative, std::string_view content = "") const {
    std::filesystem::path p = root_ / relative;
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << content;
    return p;
  }
  std::filesystem::path dir(std::string_view relative) const {
    std::filesystem::path p = root_ / relative;
    std::filesystem::create_directories(p);
    return p;
  }
  // A directory link at `relative` pointing at `target` (as written).
  void link(std::string_view relative, std::string_view target) const {
    std::filesystem::path p = root_ / relative;
    std::filesystem::create_directories(p.parent_path());
    std::filesystem::create_directory_symlink(target, p);
  }

 private:
  std::filesystem::path root_;
};

}  // namespace velkor::testing
