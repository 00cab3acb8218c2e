/*
 * Covers how violations are written as text and how a drawn edge is matched against them. The text
 * tests build locations through the with_ functions, which return a changed copy, so calls can be
 * nested. The matching tests compare edge names with recorded packages, modules and files, where
 * spelling differences and differing depth must not hide a violation.
 */
#include "core/validation/violation.h"

#include <gtest/gtest.h>

namespace velkor::validation {
namespace {

RuleViolation violation(std::string from_package, std::string from_module, std::string to_package,
                        std::string to_module, std::optional<std::string> from_file = std::nullopt) {
  RuleViolation v;
  v.from = with_module(with_package(ViolationLocation{}, from_package), from_module);
  // Without a file argument the field stays unset, so such a violation can be matched by its
  // module alone.
  if (from_file) v.from = with_file(v.from, *from_file);
  v.to = with_module(with_package(ViolationLocation{}, to_package), to_module);
  return v;
}

TEST(ViolationLocationText, PartsThenFileThenUnknown) {
  struct Case {
    ViolationLocation location;
    const char* want;
  };
  ViolationLocation file_line;
  file_line.file = "src/a.ts";
  file_line.line = 4;
  ViolationLocation file_only;
  file_only.file = "src/a.ts";
  ViolationLocation with_everything = with_symbol(with_module(with_package(file_line, "core"), "db"), "Repo");
  // An empty module is still a part and keeps its separators, giving core::::Repo, and a missing
  // package leaves the leading `::` in ::db. File and line are used only when no part is set.
  const Case cases[] = {
      {with_everything, "core::db::Repo"},  // the file and line are not shown beside parts
      {with_symbol(with_module(with_package({}, "core"), ""), "Repo"), "core::::Repo"},
      {with_module({}, "db"), "::db"},
      {file_line, "src/a.ts:4"},
      {file_only, "src/a.ts"},
      {ViolationLocation{}, "<unknown>"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.want, to_string(c.location));
}

TEST(ViolationLocationText, LayerBuilderClears) {
  ViolationLocation location = with_layer({}, std::string_view("ui"));
  EXPECT_EQ(std::optional<std::string>("ui"), location.layer);
  // Passing no layer removes the one set before; it does not mean leave unchanged.
  EXPECT_EQ(std::nullopt, with_layer(location, std::nullopt).layer);
}

TEST(RuleViolationText, IgnoresWhereTheReferenceIsWritten) {
  RuleViolation a = violation("app", "ui", "core", "db");
  a.to = with_symbol(a.to, "Repo");
  RuleViolation b = a;
  a.location = SourceLocation{"app/ui.ts", "import", 3};
  b.location = SourceLocation{"app/ui.ts", "import", 9};
  EXPECT_EQ("Disallowed dependency: app::ui -> core::db::Repo", to_string(a));
  EXPECT_EQ(to_string(a), to_string(b));
}

TEST(IsViolatingEdge, MatchingRules) {
  // An edge counts as violating when one entry matches on both ends. The last entry has the module
  // cart, which shares nothing with src::ui, so the edges from shop can match only through its
  // file.
  const std::vector<RuleViolation> violations = {
      violation("my_lib", "core", "my-lib", "db"),
      violation("app", "ui::widgets", "core", "store"),
      violation("web", "ui", "api", "client"),
      violation("shop", "cart", "billing", "x", std::string("src/ui/panel.rs")),
  };
  struct Case {
    const char* from;
    const char* to;
    bool want;
  };
  const Case cases[] = {
      {"My-Lib::Core", "my_lib::db", true},         // case and '-'/'_' do not count
      {"app", "core", true},                        // bare packages match any modules
      {"app::ui", "core::store", true},             // the violation lies inside the edge's module
      {"app::ui::widgets::x", "core::store", false},
      {"web::src::ui", "api::client", true},        // the edge names more leading segments
      {"web::ui", "api", true},                     // an empty edge module covers any module
      {"web::ui", "api::server", false},
      {"shop::src::ui", "billing::x", true},        // read from the violation's file
      {"shop::src::ui::panel", "billing::x", true},
      {"shop::src::uix", "billing::x", false},
      {"app::ui", "other::store", false},
  };
  for (const Case& c : cases) EXPECT_EQ(c.want, is_violating_edge(c.from, c.to, violations)) << c.from << " -> " << c.to;
  // With nothing recorded, even bare package names match nothing.
  EXPECT_FALSE(is_violating_edge("app", "core", {}));
}

TEST(ModuleMatchesViolation, FileSuffixesGoAfterLowerCasing) {
  // The module zzz cannot match, so the file decides. Upper-case .PHP must go, backslashes must
  // separate like slashes, and a repeated .rs must go completely. The last check, with no file,
  // shows that zzz alone gives no match.
  EXPECT_TRUE(module_matches_violation("src::ui::panel", "zzz", std::string("SRC/UI/Panel.PHP")));
  EXPECT_TRUE(module_matches_violation("src::ui::panel", "zzz", std::string("src\\ui\\panel.rs.rs")));
  EXPECT_FALSE(module_matches_violation("src::ui::panel", "zzz", std::nullopt));
}

TEST(NormaliseForMatch, DashesAndUnicodeCase) {
  EXPECT_EQ("my_lib::core", normalise_for_match("My-Lib::Core"));
  EXPECT_EQ("ärger_öl", normalise_for_match("ÄRGER-Öl"));
  EXPECT_EQ("i\xCC\x87stanbul", normalise_for_match("\xC4\xB0stanbul"));
  // The literals are split because a following A or a would be read as another hex digit of the
  // escape.
  EXPECT_EQ("\xFF" "a", normalise_for_match("\xFF" "A"));  // a stray byte stays as it is
}

}  // namespace
}  // namespace velkor::validation
