/*
 * Builds small trees in a temporary folder and checks which entries directory walks and one-level
 * listings report, and in what order. The helper walk turns a walker's items into text relative to
 * the tree, so one vector comparison covers order, pruning and errors together. The functions that
 * return a whole walk at once are held against a DirectoryWalker run with the same start, depth
 * limit and filter, so they rest on the walker tests that spell out their expected lists. The
 * later tests cover listings of a single directory, extension lookups and path joining.
 */
#include "scanner/common/dir_walk.h"

#include <gtest/gtest.h>

#include "scanner/common/package_finder.h"
#include "scanner/testing/temp_tree.h"

namespace velkor::scanner {
namespace {

using velkor::scanner::testing::TempTree;

// Relative paths of the entries a walk reports; errors as "error:<path>".
std::vector<std::string> walk(const TempTree& tree, std::optional<std::size_t> max_depth, WalkFilter filter,
                              const std::filesystem::path& start = {}) {
  // An empty start means the whole tree. Results stay relative to the tree root even with another
  // start, so a walk from "pkg" reports "pkg/.b.py" and not ".b.py".
  std::filesystem::path root = start.empty() ? tree.root() : start;
  DirectoryWalker walker(root, max_depth, std::move(filter));
  std::vector<std::string> out;
  // An error is an item like an entry and does not end the loop; the walk is over when next()
  // returns no item.
  while (std::optional<WalkItem> item = walker.next()) {
    if (const WalkEntry* entry = std::get_if<WalkEntry>(&*item)) {
      out.push_back(entry->path.lexically_relative(tree.root()).generic_string());
    } else {
      // The message is left out here, so a test compares just the name of the path that failed;
      // describe below compares the message too.
      out.push_back("error:" + std::get<WalkError>(*item).path.filename().string());
    }
  }
  return out;
}

TEST(DirectoryWalker, PrunesSkippedDirectoriesAndNeverFollowsLinks) {
  TempTree tree;
  tree.write("src/b.rs");
  tree.write("src/a.rs");
  tree.write("target/debug/x.rs");
  tree.write(".git/HEAD");
  tree.write("node_modules/p/index.js");
  // If the walk followed this link it would enter src again and again. It must show up as the
  // entry "src/up" with nothing below it.
  tree.link("src/up", "..");  // a loop back to the root
  std::vector<std::string> got = walk(tree, std::nullopt, walk_entries_not_ignored(tree.root()));
  EXPECT_EQ((std::vector<std::string>{".", "src", "src/a.rs", "src/b.rs", "src/up"}), got);
}

TEST(DirectoryWalker, DepthLimitAndFilters) {
  TempTree tree;
  tree.write("a/b/c/d.txt");
  // The start has depth 0, so with a limit of 2 "a" (1) and "a/b" (2) are reported and "a/b/c" (3)
  // is cut off. A null filter lets every entry through.
  EXPECT_EQ((std::vector<std::string>{".", "a", "a/b"}), walk(tree, 2, nullptr));

  tree.write("dist/x.js");
  tree.write(".git/y");
  tree.write("lib/node_modules");  // a file of that name is dropped too
  tree.write("node_modules/z.js");
  std::vector<std::string> got = walk(tree, std::nullopt, walk_entries_outside_node_modules());
  // Siblings come sorted by name and a directory comes before what it holds. ".git" and "dist"
  // stay, because this filter drops nothing but the name node_modules.
  EXPECT_EQ((std::vector<std::string>{".", ".git", ".git/y", "a", "a/b", "a/b/c", "a/b/c/d.txt", "dist", "dist/x.js",
                                      "lib"}),
            got);
}

TEST(DirectoryWalker, IgnorePaths) {
  TempTree tree;
  tree.write("gen/a.rs");
  tree.write("src/b.rs");
  tree.write("src/bin/c.cs");
  tree.write("src/obj/d.cs");
  ScanOptions options;
  // The ignored path is written relative to the root handed to the filter; dropping "gen" also
  // drops "gen/a.rs" below it.
  options.ignore_paths = std::vector<std::string>{"gen"};
  // "obj" is a skipped name anyway; "bin" is not.
  EXPECT_EQ((std::vector<std::string>{".", "src", "src/b.rs", "src/bin", "src/bin/c.cs"}),
            walk(tree, std::nullopt, walk_entries_not_ignored_opts(tree.root(), &options)));
}

TEST(DirectoryWalker, UnskippedDirsKeepsRootAndFiles) {
  TempTree tree;
  tree.write("pkg/.hidden/a.py");
  tree.write("pkg/.b.py");
  tree.write("pkg/venv/c.py");
  // The hidden file .b.py stays while the folders .hidden and venv go with their contents, since
  // the filter judges the names of directories below the start.
  EXPECT_EQ((std::vector<std::string>{"pkg", "pkg/.b.py"}),
            walk(tree, std::nullopt, walk_entries_unskipped_dirs(), tree.path("pkg")));
}

TEST(DirectoryWalker, MissingRootIsOneError) {
  TempTree tree;
  // After the single error next() must report the end; if it gave the error again, the loop in
  // walk would not finish.
  EXPECT_EQ((std::vector<std::string>{"error:missing"}), walk(tree, std::nullopt, nullptr, tree.path("missing")));
}

// Everything an item holds, relative to the tree.
std::string describe(const TempTree& tree, const WalkItem& item) {
  if (const WalkEntry* entry = std::get_if<WalkEntry>(&item)) {
    // Depth and both flags are part of the text, so two walks that agree on paths but disagree on
    // what an entry is still compare unequal. From the tree root, b/z.ts reads "b/z.ts depth 2".
    return entry->path.lexically_relative(tree.root()).generic_string() + " depth " + std::to_string(entry->depth) +
           (entry->is_dir ? " dir" : "") + (entry->is_symlink ? " link" : "");
  }
  const WalkError& error = std::get<WalkError>(item);
  return "error " + error.path.lexically_relative(tree.root()).generic_string() + " " + error.message();
}

// The walk read a depth at a time gives the walker's items in its order,
// whatever the depth limit, filter, start and the thread the filter runs on;
// a selection of them gives the selected entries in that order.
TEST(WalkItems, SameItemsInTheSameOrderAsTheWalker) {
  TempTree tree;
  // The files are created out of name order, so a walk that returned entries in creation order
  // would not match. node_modules appears at depth 1 and at depth 2, to show that pruning works
  // below the first level too.
  for (const char* file : {"b/z.ts", "b/a/deep/er/x.ts", "a/c/y.ts", "a/b.ts", "node_modules/p/i.js", "c/d/e/f/g.ts",
                           "a/node_modules/q.js", "b/a/e/h.ts", "x.ts"}) {
    tree.write(file);
  }
  tree.mkdir("empty");
  tree.link("a/up", "..");
  tree.link("c/to_b", "../b");
  tree.link("dangling", "missing");
  struct Case {
    const char* what;
    std::optional<std::size_t> max_depth;
    WalkFilter filter;
    std::filesystem::path start;
  };
  // Each filter serves four walks, some of them on pool threads, so a filter added here must not
  // carry state from one call to the next.
  const Case cases[] = {
      {"whole tree", std::nullopt, nullptr, tree.root()},
      {"depth 0", 0, nullptr, tree.root()},
      {"depth 1", 1, nullptr, tree.root()},
      {"depth 2 outside node_modules", 2, walk_entries_outside_node_modules(), tree.root()},
      {"any depth outside node_modules", std::nullopt, walk_entries_outside_node_modules(), tree.root()},
      {"skipped names", std::nullopt, walk_entries_not_ignored(tree.root()), tree.root()},
      {"a start below the root", 3, nullptr, tree.path("b")},
      {"a start that is a link", std::nullopt, nullptr, tree.path("c/to_b")},
      {"a file as the start", std::nullopt, nullptr, tree.path("x.ts")},
      {"a missing start", std::nullopt, nullptr, tree.path("missing")},
      {"a filter that drops the start", std::nullopt, [](const WalkEntry& e) { return e.depth > 0; }, tree.root()},
  };
  // Files and the folder "a": a wanted folder is reported, the others are
  // descended all the same.
  const WalkFilter wanted = [](const WalkEntry& e) { return !e.is_dir || e.path.filename() == "a"; };
  for (const Case& c : cases) {
    std::vector<std::string> want;
    // Errors are never selected: for the missing start, want holds one error line and
    // want_selected stays empty.
    std::vector<std::string> want_selected;
    DirectoryWalker walker(c.start, c.max_depth, c.filter);
    while (std::optional<WalkItem> item = walker.next()) {
      want.push_back(describe(tree, *item));
      const WalkEntry* entry = std::get_if<WalkEntry>(&*item);
      // This reuses the text pushed just above, so the push into want has to come first.
      if (entry != nullptr && wanted(*entry)) want_selected.push_back(want.back());
    }
    std::vector<std::string> got;
    for (const WalkItem& item : walk_items(c.start, c.max_depth, c.filter)) got.push_back(describe(tree, item));
    EXPECT_EQ(want, got) << c.what;
    std::vector<std::string> filtered_on_pool;
    for (const WalkItem& item : walk_items_filtered_on_pool(c.start, c.max_depth, c.filter)) {
      filtered_on_pool.push_back(describe(tree, item));
    }
    EXPECT_EQ(want, filtered_on_pool) << c.what << ", filtered on the pool";
    std::vector<std::string> selected;
    // The filter prunes before the selection is asked: with the node_modules filter, i.js is a
    // file that wanted would accept, yet it is not selected because its folder is never entered.
    for (const WalkEntry& entry : walk_entries_selected_on_pool(c.start, c.max_depth, c.filter, wanted)) {
      selected.push_back(describe(tree, entry));
    }
    EXPECT_EQ(want_selected, selected) << c.what << ", selected";
  }
}

TEST(Listings, SortedFollowLinksAndTolerateFailures) {
  TempTree tree;
  tree.mkdir("b");
  tree.mkdir("a-b");
  tree.mkdir("a");
  tree.write("a.txt");
  tree.link("z", "a");
  std::vector<std::string> names;
  for (const auto& p : list_subdirectories(tree.root())) names.push_back(p.filename().string());
  // "z" is a link to a directory and counts as one; the file a.txt does not.
  EXPECT_EQ((std::vector<std::string>{"a", "a-b", "b", "z"}), names);
  EXPECT_TRUE(list_subdirectories(tree.path("missing")).empty());

  Result<std::vector<DirectoryEntry>> entries = list_dir_entries(tree.root());
  ASSERT_TRUE(entries.ok());
  // The five are a, a-b, b, a.txt and z. Unlike list_subdirectories, which answers a missing
  // directory with an empty list, this call reports it as a failure.
  EXPECT_EQ(5u, entries->size());
  EXPECT_FALSE(list_dir_entries(tree.path("missing")).ok());

  tree.write("x/keep.php");
  tree.write("x/.hidden.php");
  tree.write("x/legacy/old.php");
  ScanOptions options;
  options.ignore_paths = std::vector<std::string>{"x/legacy"};
  Result<std::vector<DirectoryEntry>> kept = list_entries_not_ignored(tree.path("x"), tree.path("x"), options);
  ASSERT_TRUE(kept.ok());
  // The hidden file and the legacy folder are both left out, and old.php lies a level too deep to
  // be listed. The assertion also guards the front() call below.
  ASSERT_EQ(1u, kept->size());
  EXPECT_EQ("keep.php", kept->front().file_name());
}

TEST(DirHasFileWithExtension, LastExtensionExactly) {
  TempTree tree;
  tree.write("one/App.sln");
  // The last extension here is "bak". In the next directory ".sln" is a whole name that begins
  // with a dot and so has no extension, and the one after that differs in letter case.
  tree.write("two/App.sln.bak");
  tree.write("three/.sln");
  tree.write("four/APP.SLN");
  // Names too long to sit inside the path object itself.
  tree.write("five/MyCompany.App.csproj");
  tree.write("six/MyProductAll.sln");
  EXPECT_TRUE(dir_has_file_with_extension(tree.path("one"), "sln"));
  EXPECT_TRUE(dir_has_file_with_extension(tree.path("five"), "csproj"));
  EXPECT_TRUE(dir_has_file_with_any_extension(tree.path("six"), {"slnx", "sln"}));
  EXPECT_FALSE(dir_has_file_with_extension(tree.path("two"), "sln"));
  EXPECT_FALSE(dir_has_file_with_extension(tree.path("three"), "sln"));
  EXPECT_FALSE(dir_has_file_with_extension(tree.path("four"), "sln"));
  EXPECT_FALSE(dir_has_file_with_extension(tree.path("missing"), "sln"));
}

TEST(EntryPath, JoinsAsTheOperatorDoes) {
  for (const char* dir : {"", "/", "/w", "/w/", "w", "w/x", "w//", "/w/x.d"}) {
    // The native text is compared because path equality goes by components and would take
    // "w//f.go" and "w/f.go" for the same path. An empty directory must give "f.go" without a
    // leading slash, and "/w/" must not gain a second one.
    EXPECT_EQ(entry_path(dir, "f.go").native(), (std::filesystem::path(dir) / "f.go").native()) << dir;
  }
}

}  // namespace
}  // namespace velkor::scanner
