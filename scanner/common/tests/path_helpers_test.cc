/*
 * Checks how path texts are cut, split and extracted, with Windows and POSIX spellings handled
 * alike on any host. Prefix stripping edits a block tree in place, including the files in its
 * reference locations, while the capture and component helpers return new lists. Expected values
 * show where separators become "/", where invalid UTF-8 is replaced and where it makes a component
 * disappear.
 */
#include "scanner/common/path_helpers.h"

#include <gtest/gtest.h>
#include <re2/re2.h>

namespace velkor::scanner {
namespace {

BuildingBlock module(std::string name, std::string path) {
  return BuildingBlock(std::move(name), std::move(path), BuildingBlockKind::Module, Language::Rust);
}

TEST(StripPathPrefixInBlock, RewritesTheWholeSubtree) {
  BuildingBlock package("pkg", "C:\\ws\\pkg", BuildingBlockKind::Package, Language::Rust);
  package.references.push_back(DependencyReference::plain("a", "a").with_location({"C:\\ws\\pkg\\a.rs", "use a;", 1}));
  package.references.push_back(DependencyReference::plain("b", "b").with_location({"D:\\other\\b.rs", "use b;", 2}));
  package.references.push_back(DependencyReference::plain("c", "c"));
  BuildingBlock src = module("src", "C:\\ws\\pkg\\src");
  // The prefix is given as C:\ws, so this path matches only if drive letter case and separator
  // style are ignored.
  src.children.push_back(module("lib", "c:/ws/pkg/src/lib.rs"));
  // A path equal to the prefix has nothing left and becomes empty.
  src.children.push_back(module("root", "C:\\ws"));
  src.children.push_back(module("far", "D:\\other\\x.rs"));
  // C:\wsx begins with the same characters as C:\ws but is another component, so a plain text
  // comparison would cut it wrongly.
  src.children.push_back(module("sibling", "C:\\wsx\\y.rs"));
  package.children.push_back(std::move(src));

  strip_path_prefix_in_block(package, "C:\\ws");
  EXPECT_EQ("pkg", package.path);
  EXPECT_EQ("pkg/a.rs", package.references[0].location->file);
  EXPECT_EQ("D:\\other\\b.rs", package.references[1].location->file);
  EXPECT_FALSE(package.references[2].location.has_value());
  const std::vector<BuildingBlock>& kids = package.children[0].children;
  EXPECT_EQ("pkg/src", package.children[0].path);
  EXPECT_EQ("pkg/src/lib.rs", kids[0].path);
  EXPECT_EQ("", kids[1].path);
  EXPECT_EQ("D:\\other\\x.rs", kids[2].path);
  EXPECT_EQ("C:\\wsx\\y.rs", kids[3].path);
}

TEST(StripPathPrefixInBlock, PosixRootAndInvalidUtf8) {
  BuildingBlock block = module("m", "/w/ws/a\xFF/b.py");
  // The trailing slash on the prefix must not matter. The lone byte FF is not valid UTF-8 and
  // comes out as U+FFFD, the bytes EF BF BD.
  strip_path_prefix_in_block(block, "/w/ws/");
  EXPECT_EQ("a\xEF\xBF\xBD/b.py", block.path);
}

TEST(CollectCapturePaths, GroupOneOfEveryMatch) {
  // The raw string needs its own delimiter, since the pattern itself contains a parenthesis
  // followed by a quote, which would end a plain one.
  const RE2 project(R"re(Project\("[^"]*"\) = "[^"]*", "([^"]+\.csproj)")re");
  const std::string sln =
      "Project(\"{FAE}\") = \"App\", \"src\\App\\App.csproj\", \"{1}\"\n"
      "Project(\"{FAE}\") = \"App\", \"src\\App\\App.csproj\", \"{2}\"\n"
      "Project(\"{FAE}\") = \"Lib\", \"lib/Lib.csproj\", \"{3}\"\n";
  // App.csproj is matched twice and listed twice: duplicates stay, and backslashes become "/".
  EXPECT_EQ((std::vector<std::string>{"src/App/App.csproj", "src/App/App.csproj", "lib/Lib.csproj"}),
            collect_capture_paths(project, sln));

  // A match where group 1 takes no part adds nothing; empty matches end.
  const RE2 optional_group(R"(x(\w+)?;)");
  EXPECT_EQ((std::vector<std::string>{"ab", "c"}), collect_capture_paths(optional_group, "xab; x; xc;"));
  const RE2 empty_ok(R"((a*))");
  // After "aa" an empty match is possible both right behind it and at the end of the text, yet
  // just one more empty entry is expected.
  EXPECT_EQ((std::vector<std::string>{"", "aa", ""}), collect_capture_paths(empty_ok, "baab"));
  const RE2 no_group("x");
  EXPECT_TRUE(collect_capture_paths(no_group, "xx").empty());
}

TEST(PathComponentTexts, TextsStringsAndNames) {
  using Views = std::vector<std::string_view>;
  using Strings = std::vector<std::string>;
  EXPECT_EQ((Views{"a", "b", "c"}), path_component_texts("a\\b/./c"));
  EXPECT_EQ((Views{"/", "x"}), path_component_texts("\\x"));
  EXPECT_EQ((Views{".", "a", "..", "b"}), path_component_texts("./a/../b/"));
  // The text form leaves out a component with invalid UTF-8, while the string form below keeps it
  // with a replacement character.
  EXPECT_EQ((Views{"a", "c"}), path_component_texts("a/b\xFF/c"));

  EXPECT_EQ((Strings{"C:", "/", "ws", "..", "lib"}), path_component_strings("C:\\ws\\..\\lib"));
  EXPECT_EQ((Strings{"a", "b\xEF\xBF\xBD", "c"}), path_component_strings("a/b\xFF/c"));

  // Names leave out the drive, the root, "." and "..", so ".." does not cancel ws.
  EXPECT_EQ((Strings{"ws", "lib"}), path_name_strings("C:\\ws\\..\\lib"));
  EXPECT_EQ(Strings{}, path_name_strings("C:\\"));
  EXPECT_EQ((Strings{"lib", "src"}), path_name_strings("./lib//src/"));
}

}  // namespace
}  // namespace velkor::scanner
