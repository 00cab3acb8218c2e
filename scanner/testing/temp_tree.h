#pragma once
// A throw-away directory tree for one test: files, folders and links are
// made on demand, and the whole tree is removed when the test ends. The root
// is canonical, so paths a scan reports can be compared with it.

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

namespace velkor::scanner::testing {

class TempTree {
 public:
  TempTree() {
    std::string pattern = (std::filesystem::temp_directory_path() / "velkor-test-XXXXXX").string();
    char* made = ::mkdtemp(pattern.data());
    EXPECT_NE(made, nullptr);
    root_ = std::filesystem::canonical(pattern);
  }
  ~TempTree() {
    std::error_code ec;
    std::filesystem::permissions(root_, std::filesystem::perms::owner_all, ec);
    std::filesystem::remove_all(root_, ec);
  }
  TempTree(const TempTree&) = delete;
  TempTree& operator=(const TempTree&) = delete;

  const std::filesystem::path& root() const { return root_; }
  std::filesystem::path path(std::string_view relative) const { return root_ / std::string(relative); }

  // Writes `text` to root/relative, making the directories on the way.
  std::filesystem::path write(std::string_view relative, std::string_view text = "") const {
    std::filesystem::path file = path(relative);
    std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary);
    out << text;
    return file;
  }

  std::filesystem::path mkdir(std::string_view relative) const {
    std::filesystem::path dir = path(relative);
    std::filesystem::create_directories(dir);
    return dir;
  }

  // A directory link at `relative` pointing at `target` (as written).
  void link(std::string_view relative, std::string_view target) const {
    std::filesystem::path at = path(relative);
    std::filesystem::create_directories(at.parent_path());
    std::filesystem::create_directory_symlink(target, at);
  }

 private:
  std::filesystem::path root_;
};

}  // namespace velkor::scanner::testing
