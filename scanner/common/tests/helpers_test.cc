// Small helpers: path components, entry-task values, name sets.
#include <gtest/gtest.h>

#include "scanner/common/entry_tasks.h"
#include "scanner/common/name_sets.h"
#include "scanner/common/path_components.h"

namespace velkor::scanner {
namespace {

TEST(SplitPathComponents, PlatformRulesAsText) {
  auto texts = [](std::string_view path) {
    std::vector<std::string> out;
    for (const PathComponent& c : split_path_components(path)) out.emplace_back(c.text);
    return out;
  };
  // Both slashes separate, and a "." inside the path disappears. A leading "." stays, ".." is kept
  // unresolved, a drive and its root are two components, and a trailing slash adds none.
  EXPECT_EQ((std::vector<std::string>{"a", "b", "c"}), texts("a\\b/./c"));
  EXPECT_EQ((std::vector<std::string>{"/", "x"}), texts("\\x"));
  EXPECT_EQ((std::vector<std::string>{"C:", "/", "ws", ".."}), texts("C:\\ws\\..\\"));
  EXPECT_EQ((std::vector<std::string>{".", "a"}), texts("./a"));
  EXPECT_TRUE(is_absolute_path_text("/a"));
  EXPECT_TRUE(is_absolute_path_text("C:\\a"));
  // A drive without a slash after it is relative to the current directory of that drive.
  EXPECT_FALSE(is_absolute_path_text("C:a"));
  EXPECT_FALSE(is_absolute_path_text("a/b"));

  std::string rest;
  // The rest is joined with forward slashes whatever the input used. A path equal to the base
  // succeeds with an empty rest, so the return value and not the text tells whether the base
  // matched.
  ASSERT_TRUE(strip_path_prefix_text("C:\\work\\repo\\src\\main.rs", "C:\\work", rest));
  EXPECT_EQ("repo/src/main.rs", rest);
  ASSERT_TRUE(strip_path_prefix_text("/w/repo", "/w/repo/", rest));
  EXPECT_EQ("", rest);
  // "repository" begins with the letters of "repo" but is a different component, so a comparison
  // of raw text would be wrong here.
  EXPECT_FALSE(strip_path_prefix_text("/w/repository/a", "/w/repo", rest));
  // The byte FF cannot occur in UTF-8 and becomes U+FFFD. The literals are split because "b" is a
  // hex digit and would be read as part of the escape.
  EXPECT_EQ("a\xEF\xBF\xBD" "b", lossy_utf8("a\xFF" "b"));
}

// Where the quick test answers, it gives strip_path_prefix_text's text; it
// declines only paths that are not plain names below the base.
TEST(PlainPathBelow, AgreesWithTheComponentStrip) {
  struct Case {
    const char* path;
    const char* base;
    bool plain;
  };
  // A false here does not mean that the path lies outside the base: "/ws//a" is below "/ws" and is
  // declined all the same. A caller has to fall back on the component strip.
  const Case cases[] = {
      {"/ws/pkg/lib/a.src", "/ws", true},   {"/ws", "/ws", true},           {"/ws/a", "/ws/.", false},
      {"/ws/./a", "/ws/.", true},           {"./a/b", ".", true},           {"ws/a", "ws", true},
      {"/ws/a", "/w", false},               {"/wsa/b", "/ws", false},       {"/ws//a", "/ws", false},
      {"/ws/a/", "/ws", false},             {"/ws/a/./b", "/ws", false},    {"/ws/a/../b", "/ws", false},
      {"/ws/a\\b", "/ws", false},          {"/ws/a", "/ws/", false},       {"/ws/a", "", false},
      {"C:/ws/a", "C:", false},             {"//srv/share/a", "//srv/share", false},
      {"/ws//x/a", "/ws//x", true},         {"/ws/..x/a\xFF", "/ws", true},
  };
  for (const Case& c : cases) {
    const std::optional<std::string_view> quick = plain_path_below(c.path, c.base);
    EXPECT_EQ(c.plain, quick.has_value()) << c.path << " below " << c.base;
    std::string rest;
    if (quick) {
      ASSERT_TRUE(strip_path_prefix_text(c.path, c.base, rest)) << c.path;
      EXPECT_EQ(rest, *quick) << c.path << " below " << c.base;
    }
  }
}

TEST(LexicallyNormalPathText, OneTextPerFolder) {
  // A ".." cancels the name before it, and one with nothing left to cancel is kept: in "a/../../x"
  // the first removes "a" and the second stays, giving "../x". At the root it is dropped, so
  // "/a/../.." is "/".
  const std::pair<const char*, const char*> cases[] = {
      {"m1", "m1"},         {"./m1/.", "m1"},     {"m1/../m1", "m1"},   {"a\\b//c/", "a/b/c"},
      {".", ""},            {"a/..", ""},         {"../x/./y", "../x/y"}, {"../../x", "../../x"},
      {"a/../../x", "../x"}, {"/a/../..", "/"},  {"C:\\ws\\..\\lib", "C:/lib"},
  };
  for (const auto& [written, normal] : cases) EXPECT_EQ(normal, lexically_normal_path_text(written)) << written;
}

TEST(FileStemOrUnknown, LastExtensionOnly) {
  struct Case { const char* path; const char* stem; };
  // A path that ends in a slash has no file name, and a name that is not valid UTF-8 has no usable
  // text; both give "unknown". A leading dot starts no extension, so ".env" stays whole.
  const Case cases[] = {
      {"src/Upper.PHP", "Upper"}, {"lib.d.ts", "lib.d"}, {".env", ".env"}, {"a/..", ".."},
      {"dir/", "unknown"},        {"bad\xFF.php", "unknown"}, {"Makefile", "Makefile"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.stem, file_stem_or_unknown(c.path)) << c.path;
}

TEST(DirectoryModuleValue, EmptyModulesLeaveNothing) {
  BuildingBlock empty("root", "x", BuildingBlockKind::Module, Language::Php);
  EXPECT_FALSE(directory_module_value(empty, "/ws/empty").has_value());

  BuildingBlock with_child = empty;
  with_child.children.push_back(BuildingBlock("f", "x/f.php", BuildingBlockKind::Module, Language::Php));
  // A count of zero does not make the module empty; having a child is enough for a value.
  with_child.lines_of_code = 0;
  std::optional<ModuleValue> value = directory_module_value(with_child, "/ws/models");
  ASSERT_TRUE(value.has_value());
  // The name comes from the last part of the directory path and replaces the block's own "root".
  EXPECT_EQ("models", value->block.name);
  EXPECT_EQ(0u, value->lines);
}

TEST(NameSetHelpers, RewritesAndCollectors) {
  // Slashes are replaced one by one without merging, so the double slash gives four colons.
  EXPECT_EQ("::a::::b::", replace_slashes_with_colons("/a//b/"));
  // The carriage return and the tab survive; just spaces and line feeds are removed.
  EXPECT_EQ("ab\r\tc", strip_spaces_and_line_feeds(" a b\r\n\tc\n"));
  std::string out;
  // Uppercasing can lengthen the text: sharp s becomes "SS". In the last piece the first accented
  // letter changes and the final one does not, and the empty piece adds nothing.
  append_capitalized_pieces({"my", "", "cool", "lib", "\xC3\x9F" "x", "\xC3\xA9t\xC3\xA9"}, out);
  EXPECT_EQ("MyCoolLibSSx\xC3\x89t\xC3\xA9", out);

  BuildingBlock a("a", "", BuildingBlockKind::Package, Language::Rust);
  a.references = {DependencyReference::plain("core", "s"), DependencyReference::plain("serde", "s")};
  BuildingBlock b = a;
  b.references = {DependencyReference::plain("core", "s")};
  NameSet set;
  collect_reference_paths_excluding(std::vector<BuildingBlock>{a, b}, {"core"}, set);
  EXPECT_EQ((NameSet{"serde"}), set);

  std::vector<DependencyReference> refs = references_from_names({"b", "a"});
  ASSERT_EQ(2u, refs.size());
  // The names were given as b, a and come back sorted, each serving as both target and symbol.
  EXPECT_EQ("a", refs[0].target);
  EXPECT_EQ("a", refs[0].symbol);
  EXPECT_TRUE(references_from_names({}).empty());

  EXPECT_EQ((std::vector<std::string>{"PHP", "C#"}), language_display_names({Language::Php, Language::CSharp}));
}

}  // namespace
}  // namespace velkor::scanner
