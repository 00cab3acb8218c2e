#include "files/workspace_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

namespace velkor::files {
namespace {

namespace fs = std::filesystem;

class WorkspaceFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "vk-files-XXXXXX").string();
    ASSERT_NE(nullptr, ::mkdtemp(pattern.data()));
    base_ = pattern;
    fs::create_directories(base_ / "ws/src");
    fs::create_directories(base_ / "outside");
  }
  void TearDown() override { fs::remove_all(base_); }

  fs::path write(const fs::path& relative, const std::string& text) {
    fs::path path = base_ / relative;
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
  fs::path ws() const { return base_ / "ws"; }

  fs::path base_;
};

TEST_F(WorkspaceFileTest, ReadsARegularFileInsideTheRoot) {
  fs::path file = write("ws/src/a.ts", "import x from './b';\n");
  WorkspaceRoot root(ws());
  auto text = read_workspace_file(file, &root, kSourceSizeCap);
  ASSERT_TRUE(text.ok()) << text.error().describe(file);
  EXPECT_EQ("import x from './b';\n", text.value());
  // A link that stays inside the root is read like the file itself.
  fs::create_symlink("a.ts", ws() / "src/alias.ts");
  EXPECT_TRUE(read_workspace_file(ws() / "src/alias.ts", &root, kSourceSizeCap).ok());
}

// Each hostile shape is refused at once, with a text that names the file as
// given and nothing of what it leads to.
TEST_F(WorkspaceFileTest, RefusesWhatIsNotARegularFileInsideTheRoot) {
  write("outside/id_rsa", "-----BEGIN OPENSSH PRIVATE KEY-----\nsecret\n");
  fs::create_symlink(base_ / "outside/id_rsa", ws() / "package.json");
  fs::create_symlink("/dev/zero", ws() / "zero.json");
  fs::create_symlink("/dev/stdin", ws() / "stdin.json");
  ASSERT_EQ(0, ::mkfifo((ws() / "fifo.json").c_str(), 0600));
  fs::create_directories(ws() / "dir.json");

  WorkspaceRoot root(ws());
  struct Case {
    const char* name;
    ReadFailure failure;
    const char* reason;
  };
  const Case cases[] = {
      {"package.json", ReadFailure::kOutsideRoot, "a link that leads outside the workspace"},
      {"zero.json", ReadFailure::kNotRegular, "not a regular file"},
      {"stdin.json", ReadFailure::kNotRegular, "not a regular file"},
      {"fifo.json", ReadFailure::kNotRegular, "not a regular file"},
      {"dir.json", ReadFailure::kSystem, "Is a directory"},
      {"missing.json", ReadFailure::kSystem, "No such file or directory"},
  };
  for (const Case& c : cases) {
    fs::path path = ws() / c.name;
    auto text = read_workspace_file(path, &root, kManifestSizeCap);
    ASSERT_FALSE(text.ok()) << c.name;
    EXPECT_EQ(c.failure, text.error().failure) << c.name;
    const std::string described = text.error().describe(path);
    EXPECT_EQ(path.string() + ": " + c.reason, described);
    EXPECT_EQ(std::string::npos, described.find("outside/id_rsa"));
    EXPECT_EQ(std::string::npos, described.find("PRIVATE KEY"));
  }
}

TEST_F(WorkspaceFileTest, WithoutARootOnlyTypeAndSizeCount) {
  fs::path key = write("outside/notes.txt", "mine");
  auto text = read_workspace_file(key, nullptr, kManifestSizeCap);
  ASSERT_TRUE(text.ok());
  EXPECT_EQ("mine", text.value());
  WorkspaceRoot root(ws());
  EXPECT_EQ(ReadFailure::kOutsideRoot, read_workspace_file(key, &root, kManifestSizeCap).error().failure);
}

TEST_F(WorkspaceFileTest, StopsAtTheCap) {
  fs::path big = write("ws/big.ts", "");
  fs::resize_file(big, 1025);
  WorkspaceRoot root(ws());
  auto text = read_workspace_file(big, &root, 1024);
  ASSERT_FALSE(text.ok());
  EXPECT_EQ(ReadFailure::kTooLarge, text.error().failure);
  EXPECT_EQ("larger than 1024 bytes", text.error().reason());
  EXPECT_TRUE(read_workspace_file(big, &root, 1025).ok());
  EXPECT_EQ("larger than 16 MiB", (ReadError{ReadFailure::kTooLarge, 0, kManifestSizeCap}.reason()));
}

TEST(WorkspaceRoot, ContainsComparesWholeComponents) {
  WorkspaceRoot root("/");
  EXPECT_TRUE(root.contains("/etc/passwd"));
  WorkspaceRoot missing("/no/such/velkor/root");
  EXPECT_FALSE(missing.contains("/no/such/velkor/root/a"));

  std::string pattern = (fs::temp_directory_path() / "vk-root-XXXXXX").string();
  ASSERT_NE(nullptr, ::mkdtemp(pattern.data()));
  fs::path dir = fs::canonical(pattern);
  fs::create_directories(dir / "ws");
  WorkspaceRoot ws(dir / "ws");
  EXPECT_TRUE(ws.contains(dir / "ws"));
  EXPECT_TRUE(ws.contains(dir / "ws/a/b.ts"));
  EXPECT_FALSE(ws.contains(dir / "ws2/a.ts"));
  EXPECT_FALSE(ws.contains(dir));
  fs::remove_all(dir);
}

}  // namespace
}  // namespace velkor::files
