// Reading a PHP file: line counts, the namespace, and the references of its
// use declarations resolved through the PSR-4 prefixes.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "scanner/php/module_scanner.h"
#include "scanner/testing/tree_text.h"
#include "scanner/testing/log_capture.h"

namespace velkor::scanner::php {
namespace {

using testing::LogCapture;

// Builds the scan settings shared by the tests below, which feed PHP text through parsing,
// namespace lookup and use collection and compare the result with expected lines. Most reference
// tests go through references_of, which runs these steps in order and flattens each reference with
// describe; the others call the collecting or resolving function directly so they can compare
// fields that describe drops. The package name is fixed to blog, which is why resolved references
// start with that word, while external ones start with unknown.
PhpScanContext context_with(std::map<std::string, std::string> prefix_dirs) {
  // The context keeps only a pointer to the options, so they are static: a plain local would be
  // gone once the context is returned.
  static const ScanOptions kOptions;
  PhpScanContext context;
  context.package_name = "blog";
  context.options = &kOptions;
  context.prefix_dirs = std::move(prefix_dirs);
  return context;
}

// "target module_path @line | statement" per reference.
std::vector<std::string> describe(const std::vector<DependencyReference>& references) {
  std::vector<std::string> out;
  for (const DependencyReference& r : references) {
    // A reference without a module path shows "-", and one without a location ends after the path.
    // The file and the symbol are left out, so a test that cares about them has to compare the
    // reference itself.
    std::string text = r.target + " " + r.module_path.value_or("-");
    if (r.location) text += " @" + std::to_string(r.location->line) + " | " + r.location->line_text;
    out.push_back(text);
  }
  return out;
}

// Uses EXPECT with early returns because the ASSERT macros need a function returning void. A
// failed step is reported and gives an empty list, so the dereferences below are never reached
// without a value.
std::vector<std::string> references_of(std::string_view source, const PhpScanContext& context) {
  std::optional<Tree> tree = parse_php_source(source);
  EXPECT_TRUE(tree.has_value());
  if (!tree) return {};
  std::optional<std::string> namespace_name = find_php_namespace(*tree, source);
  EXPECT_TRUE(namespace_name.has_value());
  if (!namespace_name) return {};
  return describe(collect_php_use_references(*tree, source, "src/Models/User.php", *namespace_name, context));
}

TEST(CountNonblankLines, SkipsBlankAndWhiteSpaceOnlyLines) {
  struct Case {
    const char* text;
    std::uint64_t want;
  };
  // In the third case the lines are "<?php", an empty one, one of blanks and a tab, and "echo 1;",
  // which makes 2. The line feed at the very end starts no further line to count.
  const Case cases[] = {
      {"", 0},
      {"\n\n", 0},
      {"<?php\n\n  \t\necho 1;\n", 2},
      {"a\r\n\r\nb\r\n", 2},                   // "\r\n" ends a line too
      {"1\n2\n3\n4\n5\n6\n7\n8\n9\n10", 10},  // no final line feed
      {"a\n\xc2\xa0\n\xe3\x80\x80\nb", 2},     // U+00A0 and U+3000 are white space
      {"\xe2\x80\x8b\n", 1},                  // U+200B is not
  };
  for (const Case& c : cases) EXPECT_EQ(count_nonblank_lines(c.text), c.want) << c.text;
}

TEST(IsPhpSourceFile, LastExtensionPhpInAnyCase) {
  struct Case {
    const char* name;
    bool want;
  };
  // Only the part after the last dot decides, so index.blade.php counts while e.php5 does not. A
  // name that is nothing but ".php" has no extension, and neither has "php" without a dot.
  const Case cases[] = {
      {"src/User.php", true},   {"Legacy.PHP", true},      {"c.Php", true},     {"index.blade.php", true},
      {"view.phtml", false},    {"e.php5", false},         {"Notes.txt", false}, {"composer.json", false},
      {".php", false},          {"php", false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_php_source_file(c.name), c.want) << c.name;
}

TEST(FindPhpNamespace, FirstDeclaredNameOnly) {
  struct Case {
    const char* source;
    std::optional<std::string> want;
  };
  // A file without a namespace gives nullopt even when it has a use declaration, so a use name is
  // not mistaken for the namespace. With two namespace blocks, App\One is wanted because it comes
  // first.
  const Case cases[] = {
      {"<?php\nnamespace App\\Models;\nclass User {}\n", "App\\Models"},
      {"<?php\nnamespace App\\One { }\nnamespace Other\\Two { }\n", "App\\One"},
      {"<?php\nnamespace { echo 1; }\nnamespace App\\Later;\n", "App\\Later"},  // the unnamed block is not matched
      {"<?php\nuse App\\Models\\User;\nclass A {}\n", std::nullopt},
      {"<html><?php namespace App; ?></html>\n", "App"},  // text outside the PHP tags is fine
  };
  for (const Case& c : cases) {
    std::optional<Tree> tree = parse_php_source(c.source);
    // Stops the whole test at the first source that fails to parse, since the next line
    // dereferences the tree.
    ASSERT_TRUE(tree.has_value()) << c.source;
    EXPECT_EQ(find_php_namespace(*tree, c.source), c.want) << c.source;
  }
}

// The worked example: App mapped to src, the file in App\Models.
TEST(CollectPhpUseReferences, ResolvesThroughPsr4Prefixes) {
  const char* source =
      "<?php\n"
      "namespace App\\Models;\n"
      "\n"
      "use App\\Services\\Mailer;\n"
      "use App\\Models\\Post as P, App\\Console\\Kernel;\n"
      "use function App\\Support\\slugify;\n"
      "use const App\\Support\\LIMIT;\n"
      "use Vendor\\Support\\Str;\n"
      "use App\\Models\\{Post, Comment};\n"
      "use App\\{Models\\User};\n"
      "use DateTime;\n"
      "use \\App\\Http\\Kernel;\n"
      "use\n"
      "    App\\Jobs\\Send,\n"
      "    App\\Jobs\\Queue;\n"
      "\n"
      "class User {\n"
      "    use App\\Traits\\HasName;\n"
      "    public function f() { return function () use ($x) { return $x; }; }\n"
      "}\n";
  std::vector<std::string> want = {
      "blog src::Services::Mailer @4 | use App\\Services\\Mailer;",
      "blog src::Models::Post @5 | use App\\Models\\Post as P, App\\Console\\Kernel;",
      "blog src::Console::Kernel @5 | use App\\Models\\Post as P, App\\Console\\Kernel;",
      "blog src::Support::slugify @6 | use function App\\Support\\slugify;",
      "blog src::Support::LIMIT @7 | use const App\\Support\\LIMIT;",
      // use Vendor\Support\Str: no prefix, not the own namespace.
      "blog src::Models::Post @9 | use App\\Models\\{Post, Comment};",
      "blog src::Models::Comment @9 | use App\\Models\\{Post, Comment};",
      "blog src::Models::User @10 | use App\\{Models\\User};",
      // DateTime is a single name; a leading backslash changes nothing.
      "blog src::Http::Kernel @12 | use \\App\\Http\\Kernel;",
      "blog src::Jobs::Send @13 | use\n    App\\Jobs\\Send,\n    App\\Jobs\\Queue;",
      "blog src::Jobs::Queue @13 | use\n    App\\Jobs\\Send,\n    App\\Jobs\\Queue;",
  };
  EXPECT_EQ(references_of(source, context_with({{"App", "src"}})), want);
}

// A grouped use imports what the same names written out in full would: each
// member joined to the group's prefix, resolved like an ungrouped use, with
// the grouped declaration's own text and line.
TEST(CollectPhpUseReferences, GroupedUseReadsLikeTheUngroupedForm) {
  // Not const, because the loop below switches external references on and off for each case; the
  // parse lambda captures it by reference and so sees the current setting.
  PhpScanContext context = context_with({{"App", "src"}, {"App\\Domain", "src/Domain/"}, {"Lib", "lib/core"}});
  struct Case {
    const char* namespace_name;
    bool external;
    const char* grouped;
    const char* ungrouped;          // the same imports without braces
    std::vector<std::string> want;  // "target module_path" per reference
  };
  // The Vendor\Pkg group appears twice with only the external flag changed: without it the want
  // list is empty, with it both names come back under unknown. In the mixed group, the function
  // and const keywords belong to single members and do not change the path.
  const Case cases[] = {
      {"App\\Models", false, "use App\\Models\\{Post, Comment};", "use App\\Models\\Post, App\\Models\\Comment;",
       {"blog src::Models::Post", "blog src::Models::Comment"}},
      {"App\\Models", false, "use App\\{Models\\User};", "use App\\Models\\User;", {"blog src::Models::User"}},
      {"App\\Models", false, "use App\\Models\\{Post as P, Comment as C};",
       "use App\\Models\\Post as P, App\\Models\\Comment as C;",
       {"blog src::Models::Post", "blog src::Models::Comment"}},
      // The longest prefix is sought over the joined name, not just the
      // group's prefix; the prefix itself as a member gives its directory.
      {"App\\Models", false, "use App\\{Domain\\Order, Domain, Models\\User};",
       "use App\\Domain\\Order, App\\Domain, App\\Models\\User;",
       {"blog src::Domain::Order", "blog src::Domain", "blog src::Models::User"}},
      {"App\\Models", false, "use function App\\Support\\{slugify, title};",
       "use function App\\Support\\slugify, App\\Support\\title;",
       {"blog src::Support::slugify", "blog src::Support::title"}},
      {"App\\Models", false, "use const App\\Support\\{LIMIT};", "use const App\\Support\\LIMIT;",
       {"blog src::Support::LIMIT"}},
      {"App\\Models", false, "use App\\{function Support\\slugify, const Support\\LIMIT, Models\\User};",
       "use function App\\Support\\slugify; use const App\\Support\\LIMIT; use App\\Models\\User;",
       {"blog src::Support::slugify", "blog src::Support::LIMIT", "blog src::Models::User"}},
      {"App\\Models", false, "use Lib\\{Cache\\Store};", "use Lib\\Cache\\Store;", {"blog lib::core::Cache::Store"}},
      // No prefix: the file's own top-level namespace, then external names.
      {"Tests\\Unit", false, "use Tests\\Support\\{Factory};", "use Tests\\Support\\Factory;",
       {"blog Tests::Support::Factory"}},
      {"App\\Models", false, "use Vendor\\Pkg\\{Thing, Other};", "use Vendor\\Pkg\\Thing, Vendor\\Pkg\\Other;", {}},
      {"App\\Models", true, "use Vendor\\Pkg\\{Thing, Other};", "use Vendor\\Pkg\\Thing, Vendor\\Pkg\\Other;",
       {"unknown Vendor::Pkg::Thing", "unknown Vendor::Pkg::Other"}},
      // Over several lines with a trailing comma: one line, the first.
      {"App\\Models", false, "use App\\Models\\{\n    Post,\n    Comment,\n};",
       "use App\\Models\\Post, App\\Models\\Comment;", {"blog src::Models::Post", "blog src::Models::Comment"}},
      // PHP refuses a member with a leading backslash; it imports nothing.
      {"App\\Models", false, "use App\\{\\Models\\User, Models\\Post};", "use App\\Models\\Post;",
       {"blog src::Models::Post"}},
  };
  auto parse = [&](const Case& c, const char* declaration) {
    std::string source = std::string("<?php\nnamespace ") + c.namespace_name + ";\n" + declaration + "\n";
    std::optional<Tree> tree = parse_php_source(source);
    EXPECT_TRUE(tree.has_value());
    if (!tree) return std::vector<DependencyReference>{};
    return collect_php_use_references(*tree, source, "src/Models/User.php", c.namespace_name, context);
  };
  for (const Case& c : cases) {
    context.keep_external_references = c.external;
    std::vector<DependencyReference> grouped = parse(c, c.grouped);
    std::vector<DependencyReference> ungrouped = parse(c, c.ungrouped);
    std::vector<std::string> got;
    for (const DependencyReference& r : grouped) {
      got.push_back(r.target + " " + r.module_path.value_or("-"));
      // The extra parentheses keep the preprocessor from splitting the braced initializer at its
      // commas. The expected text is the entire grouped declaration, line breaks included, for
      // each of its members.
      EXPECT_EQ(r.location, (SourceLocation{"src/Models/User.php", c.grouped, 3})) << c.grouped;
    }
    EXPECT_EQ(got, c.want) << c.grouped;
    // Has to hold before the loop, which uses one index for both lists.
    ASSERT_EQ(grouped.size(), ungrouped.size()) << c.grouped;
    for (std::size_t i = 0; i < grouped.size(); ++i) {
      // The two forms differ in statement text by design, so the location is copied over first; it
      // was already checked above, and the comparison then covers what remains.
      grouped[i].location = ungrouped[i].location;
      EXPECT_EQ(grouped[i], ungrouped[i]) << c.grouped;  // same target, module path and symbol
    }
  }
}

TEST(CollectPhpUseReferences, LocationNamesTheFileAndKeepsTheStatementEmpty) {
  const char* source = "<?php\nnamespace App;\nuse App\\Models\\User;\n";
  std::optional<Tree> tree = parse_php_source(source);
  ASSERT_TRUE(tree.has_value());
  std::vector<DependencyReference> references =
      collect_php_use_references(*tree, source, "src/Kernel.php", "App", context_with({{"App", "src"}}));
  ASSERT_EQ(references.size(), 1u);
  EXPECT_EQ(references[0], DependencyReference("blog", std::string("src::Models::User"), "")
                               .with_location(SourceLocation{"src/Kernel.php", "use App\\Models\\User;", 3}));
}

TEST(ResolvePhpUseName, LongestPrefixThenOwnNamespaceThenExternal) {
  // Directories are written with and without a trailing slash on purpose: "src/Domain/" must still
  // give src::Domain::Order, with no empty segment. Inner slashes become separators too, so
  // Lib\Cache under "lib/core" turns into lib::core::Cache.
  const std::map<std::string, std::string> prefixes = {
      {"App", "src"}, {"App\\Domain", "src/Domain/"}, {"Root", ""}, {"Root\\Models", ""}, {"Lib", "lib/core"}};
  struct Case {
    const char* name;
    const char* namespace_name;
    bool external;
    const char* want;  // "target module_path", or nullptr for no reference
  };
  // The steps are tried in the order of the test's name. Tests\Unit\UserTest matches no prefix but
  // shares its first segment with the file's namespace, so its own segments become the path. The
  // lower-case app case uses the namespace Other so that this second step cannot supply a match
  // either.
  const Case cases[] = {
      {"App\\Models\\User", "App", false, "blog src::Models::User"},
      {"App\\Domain\\Order", "App", false, "blog src::Domain::Order"},  // the longer prefix wins
      {"App\\Domain", "App", false, "blog src::Domain"},               // the prefix itself: its directory
      {"Root\\Models\\User", "App", false, "blog User"},                // mapped to the root: no directory part
      {"Root\\Models", "App", false, "blog ."},                         // the root prefix itself
      {"Root\\Http\\Kernel", "App", false, "blog Http::Kernel"},
      {"Lib\\Cache", "App", false, "blog lib::core::Cache"},
      {"app\\Models\\User", "Other", false, nullptr},                   // prefixes match case-sensitively
      {"Tests\\Unit\\UserTest", "Tests\\Unit", false, "blog Tests::Unit::UserTest"},  // own top-level namespace
      {"Tests", "Tests", false, nullptr},                               // a single segment never
      {"Vendor\\Pkg\\Thing", "App", false, nullptr},
      {"Vendor\\Pkg\\Thing", "App", true, "unknown Vendor::Pkg::Thing"},
      {"\\Vendor\\Pkg", "App", true, "unknown Vendor::Pkg"},
  };
  for (const Case& c : cases) {
    PhpScanContext context = context_with(prefixes);
    context.keep_external_references = c.external;
    std::optional<DependencyReference> got = resolve_php_use_name(c.name, c.namespace_name, context);
    // A null want means no reference at all; the case ends here because the checks below need a
    // value.
    if (c.want == nullptr) {
      EXPECT_FALSE(got.has_value()) << c.name;
      continue;
    }
    ASSERT_TRUE(got.has_value()) << c.name;
    EXPECT_EQ(got->target + " " + got->module_path.value_or("-"), c.want) << c.name;
    EXPECT_EQ(got->symbol, "") << c.name;
  }
}

// With no prefix map there is no directory to substitute: App\Models\User seen from App\Http
// shares the segment App and becomes App::Models::User. Other\User shares nothing and is dropped,
// as external names are not kept here.
TEST(ResolvePhpUseName, WithoutPrefixesOnlyTheOwnNamespaceCounts) {
  PhpScanContext context = context_with({});
  EXPECT_EQ(resolve_php_use_name("App\\Models\\User", "App\\Http", context)->module_path, "App::Models::User");
  EXPECT_FALSE(resolve_php_use_name("Other\\User", "App\\Http", context).has_value());
}

TEST(ParsePhpSource, SyntaxErrorsStillGiveTheDeclarationsBeforeThem) {
  const char* source = "<?php\nnamespace App;\nuse App\\Models\\User;\nclass {{{ broken\n";
  EXPECT_EQ(references_of(source, context_with({{"App", "src"}})),
            std::vector<std::string>{"blog src::Models::User @3 | use App\\Models\\User;"});
}

}  // namespace
}  // namespace velkor::scanner::php
