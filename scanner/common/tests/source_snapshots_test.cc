#include "scanner/common/source_snapshots.h"

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "scanner/common/dir_listings.h"
#include "scanner/common/dir_walk.h"
#include "scanner/common/workspace_files.h"
#include "scanner/testing/temp_tree.h"

namespace velkor::scanner {
namespace {

namespace fs = std::filesystem;

constexpr std::int64_t kSecond = 1000 * 1000 * 1000;

files::FileVersion version_changed_at(std::int64_t seconds) {
  files::FileVersion version;
  version.device = 1;
  version.inode = 42;
  version.mode = S_IFREG | 0644;
  version.size = 5;
  version.modified_seconds = seconds;
  version.changed_seconds = seconds;
  return version;
}

std::shared_ptr<const std::string> bytes(std::string text) {
  return std::make_shared<const std::string>(std::move(text));
}

TEST(SourceSnapshots, HandsOutOnlySettledVersionsOfTheSameFileBelowTheSameRoot) {
  SourceSnapshots snapshots(std::size_t{1} << 20, [] { return std::int64_t{0}; });
  const files::FileVersion version = version_changed_at(100);
  const std::int64_t settled_read = 100 * kSecond + SourceSnapshots::kSettleTime + 1;
  snapshots.keep("/ws", "/ws/a.src", version, settled_read, bytes("hello"));
  ASSERT_TRUE(snapshots.find("/ws", "/ws/a.src", version));
  EXPECT_EQ("hello", *snapshots.find("/ws", "/ws/a.src", version)->bytes);

  // Any field of the version, another root or another path: no snapshot.
  files::FileVersion other = version;
  other.changed_nanoseconds = 1;
  EXPECT_FALSE(snapshots.find("/ws", "/ws/a.src", other));
  other = version;
  other.inode = 43;
  EXPECT_FALSE(snapshots.find("/ws", "/ws/a.src", other));
  other = version;
  other.size = 6;
  EXPECT_FALSE(snapshots.find("/ws", "/ws/a.src", other));
  EXPECT_FALSE(snapshots.find("/other", "/ws/a.src", version));
  EXPECT_FALSE(snapshots.find("/ws", "/ws/b.src", version));

  // A read that began within the settle time of a change keeps nothing and
  // forgets what was kept of the path; so does a change time in the future.
  snapshots.keep("/ws", "/ws/a.src", version, settled_read - 1, bytes("hello"));
  EXPECT_FALSE(snapshots.find("/ws", "/ws/a.src", version));
  files::FileVersion future = version_changed_at(100);
  future.modified_seconds = 10'000;
  snapshots.keep("/ws", "/ws/a.src", future, settled_read, bytes("hello"));
  EXPECT_FALSE(snapshots.find("/ws", "/ws/a.src", future));

  snapshots.keep("/ws", "/ws/a.src", version, settled_read, bytes("hello"));
  snapshots.clear();
  EXPECT_FALSE(snapshots.find("/ws", "/ws/a.src", version));
}

TEST(SourceSnapshots, KeepsWithinItsBudgetDroppingTheOldest) {
  // 32 shards of 4 KiB each; one path always lands in one shard.
  SourceSnapshots snapshots(std::size_t{32} << 12, [] { return std::int64_t{0}; });
  const files::FileVersion version = version_changed_at(1);
  const std::int64_t read = 1 * kSecond + SourceSnapshots::kSettleTime + 1;
  snapshots.keep("/ws", "/ws/big.src", version, read, bytes(std::string(8192, 'x')));
  EXPECT_FALSE(snapshots.find("/ws", "/ws/big.src", version)) << "larger than a shard";
  // Many small files: the last ones kept are found, the total stays bounded.
  for (int i = 0; i < 2000; ++i) {
    snapshots.keep("/ws", "/ws/f" + std::to_string(i) + ".src", version, read, bytes(std::string(100, 'y')));
  }
  int kept = 0;
  for (int i = 0; i < 2000; ++i) kept += snapshots.find("/ws", "/ws/f" + std::to_string(i) + ".src", version).has_value();
  EXPECT_GT(kept, 0);
  EXPECT_LT(kept, 2000);
  EXPECT_TRUE(snapshots.find("/ws", "/ws/f1999.src", version));
}

TEST(SourceSnapshots, ASnapshotFoundAgainOutlivesOnesNeverFound) {
  // 32 shards of 4 KiB each: a few hundred files push every shard over.
  SourceSnapshots snapshots(std::size_t{32} << 12, [] { return std::int64_t{0}; });
  const files::FileVersion version = version_changed_at(1);
  const std::int64_t read = 1 * kSecond + SourceSnapshots::kSettleTime + 1;
  snapshots.keep("/ws", "/ws/found.src", version, read, bytes(std::string(100, 'f')));
  snapshots.keep("/ws", "/ws/never.src", version, read, bytes(std::string(100, 'n')));
  for (int i = 0; i < 4000; ++i) {
    snapshots.keep("/ws", "/ws/f" + std::to_string(i) + ".src", version, read, bytes(std::string(100, 'y')));
    ASSERT_TRUE(snapshots.find("/ws", "/ws/found.src", version)) << "after " << i << " more";
  }
  EXPECT_FALSE(snapshots.find("/ws", "/ws/never.src", version));
}

// Whether `dir` saw a file opened since the last call.
bool opened_since(int watch) {
  alignas(inotify_event) char events[4096];
  bool any = false;
  while (::read(watch, events, sizeof events) > 0) any = true;
  return any;
}

void write_keeping_times(const fs::path& file, const std::string& text) {
  struct stat before {};
  ASSERT_EQ(0, ::stat(file.c_str(), &before));
  std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
  const timespec times[2] = {before.st_atim, before.st_mtim};
  ASSERT_EQ(0, ::utimensat(AT_FDCWD, file.c_str(), times, 0));
}

TEST(ReadSourceText, AnUnchangedFileIsNotReadAgainAndEveryChangeIsSeen) {
  testing::TempTree tree;
  const fs::path a = tree.write("ws/a.src", "package a\n");
  const fs::path b = tree.write("ws/b.src", "package b\n");
  const fs::path c = tree.write("ws/c.src", "package c\n");
  const fs::path secret = tree.write("secret/key.src", "package k\n");
  const fs::path sibling = tree.mkdir("other");
  // Only a file whose times lie well before its read is kept.
  std::this_thread::sleep_for(std::chrono::nanoseconds(SourceSnapshots::kSettleTime) + std::chrono::milliseconds(300));
  const files::WorkspaceRoot root(tree.path("ws"));
  for (const fs::path& file : {a, b, c}) ASSERT_TRUE(read_source_text(file, &root).ok());

  const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(::inotify_add_watch(watch, tree.path("ws").c_str(), IN_OPEN), 0);

  // Unchanged: the same bytes, without an open.
  Result<SourceText> again = read_source_text(a, &root);
  ASSERT_TRUE(again.ok());
  EXPECT_EQ("package a\n", again->text());
  EXPECT_FALSE(opened_since(watch)) << "an unchanged file was opened again";

  // Rewritten with the same size and the old modification time: its change
  // time moved, so it is read anew.
  write_keeping_times(b, "package x\n");
  (void)opened_since(watch);
  Result<SourceText> rewritten = read_source_text(b, &root);
  ASSERT_TRUE(rewritten.ok());
  EXPECT_EQ("package x\n", rewritten->text());
  EXPECT_TRUE(opened_since(watch));
  // Until its times settle, it is read every time.
  ASSERT_TRUE(read_source_text(b, &root).ok());
  EXPECT_TRUE(opened_since(watch));

  // Replaced by a link out of the workspace: refused, never the old bytes.
  fs::remove(c);
  fs::create_symlink(secret, c);
  Result<SourceText> linked = read_source_text(c, &root);
  ASSERT_FALSE(linked.ok());
  EXPECT_EQ(c.string() + ": a link that leads outside the workspace", linked.error());

  // The same file asked for below another root is checked against that one.
  const files::WorkspaceRoot other(sibling);
  Result<SourceText> elsewhere = read_source_text(a, &other);
  ASSERT_FALSE(elsewhere.ok());
  EXPECT_EQ(a.string() + ": a link that leads outside the workspace", elsewhere.error());
  ::close(watch);
}

// The entries of `dir` as one of the two readers gives them, sorted; a
// directory's name ends in "/". The reader with a descriptor must hand one
// that finds every entry, whether the listing was read or kept.
std::vector<std::string> listed(const fs::path& dir, bool with_descriptor) {
  std::vector<std::string> names;
  auto add = [&names](const dirent& entry) {
    names.push_back(std::string(entry.d_name) + (entry.d_type == DT_DIR ? "/" : ""));
  };
  const DirRead read = with_descriptor ? for_each_dir_entry(dir,
                                                            [&](const dirent& entry, int dir_fd) {
                                                              struct stat info {};
                                                              EXPECT_EQ(0, ::fstatat(dir_fd, entry.d_name, &info,
                                                                                     AT_SYMLINK_NOFOLLOW));
                                                              add(entry);
                                                            })
                                       : for_each_listed_entry(dir, add);
  EXPECT_TRUE(read.opened);
  EXPECT_FALSE(read.error);
  std::sort(names.begin(), names.end());
  return names;
}

TEST(DirectoryListings, AnUnchangedDirectoryIsNotReadAgainAndEveryChangeIsSeen) {
  testing::TempTree tree;
  tree.write("ws/a.src");
  tree.write("ws/b.src");
  tree.mkdir("ws/sub");
  const fs::path target = tree.write("elsewhere/t");
  fs::create_symlink(target, tree.path("ws/l"));
  const fs::path dir = tree.path("ws");
  std::this_thread::sleep_for(std::chrono::nanoseconds(SourceSnapshots::kSettleTime) + std::chrono::milliseconds(300));
  const std::vector<std::string> first = {"a.src", "b.src", "l", "sub/"};
  for (bool with_descriptor : {true, false}) EXPECT_EQ(first, listed(dir, with_descriptor));

  // Reading a directory's entries is an access to it; a kept listing is
  // handed out without one.
  const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(::inotify_add_watch(watch, dir.c_str(), IN_ACCESS), 0);
  for (bool with_descriptor : {true, false}) {
    EXPECT_EQ(first, listed(dir, with_descriptor));
    EXPECT_FALSE(opened_since(watch)) << "an unchanged directory was read again";
  }

  // What a link leads to is not part of the listing: a link whose target
  // became a directory is a subdirectory from then on, though the listing
  // is still the one kept.
  DirListings before;
  EXPECT_EQ(1u, before.dir(dir).subdirectory_count());
  fs::remove(target);
  fs::create_directory(target);
  DirListings after;
  EXPECT_EQ((std::vector<fs::path>{dir / "l", dir / "sub"}), after.dir(dir).subdirectory_paths());
  EXPECT_FALSE(opened_since(watch));

  // An entry added, one removed, a file replaced by a directory of its name,
  // and the directory's modification time set back: each is seen at once,
  // by both readers.
  struct stat kept {};
  ASSERT_EQ(0, ::stat(dir.c_str(), &kept));
  tree.write("ws/c.src");
  fs::remove(tree.path("ws/a.src"));
  fs::remove(tree.path("ws/b.src"));
  tree.mkdir("ws/b.src");
  const timespec times[2] = {kept.st_atim, kept.st_mtim};
  ASSERT_EQ(0, ::utimensat(AT_FDCWD, dir.c_str(), times, 0));
  const std::vector<std::string> changed = {"b.src/", "c.src", "l", "sub/"};
  for (bool with_descriptor : {true, false}) {
    EXPECT_EQ(changed, listed(dir, with_descriptor));
    EXPECT_TRUE(opened_since(watch));
  }

  ::close(watch);
}

}  // namespace
}  // namespace velkor::scanner
