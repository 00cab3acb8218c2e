/*
 * Pins the text of the validation reports: rule violations, snarvels with priority, cuts and
 * symbol moves, the edges inside each snarvel, and the issues new since a given revision. Small
 * builders supply the input, either as a tree that is really searched and ranked, or as snarvel
 * records filled in by hand so that single fields can be varied. Fixes are ranked from the
 * records, then records and fixes go to a renderer whose string is compared whole or searched for
 * a fragment. Priorities and rule-breaking marks must be on the records before rendering, because
 * both show up in the text.
 */
#include "core/validation/report.h"

#include <gtest/gtest.h>

#include "core/cycles/circular_dependencies.h"
#include "core/cycles/priority.h"
#include "core/cycles/rule_breaking.h"
#include "core/cycles/snarvel_fixes.h"
#include "core/cycles/symbol_moves.h"

namespace velkor::validation {
namespace {

using cycles::CircularDependency;
using cycles::DeepCycleEdge;
using cycles::SnarvelEdge;

// The fixes as the operations rank them: cuts, and symbol moves read from
// `references` when there are any.
std::vector<cycles::SnarvelFixes> fixes_of(const std::vector<CircularDependency>& snarvels,
                                           const std::vector<EvidenceReference>& references = {}) {
  // A null index means there is no symbol information, so the result can hold cuts but no symbol
  // moves.
  if (references.empty()) return cycles::rank_snarvel_fixes(snarvels, nullptr);
  // The index reads its records by position through the callback. `from` is the importer and `to`
  // the module that owns the symbol; swapping them would turn every suggestion round.
  const cycles::SymbolIndex index(references.size(), [&](std::size_t i) {
    return cycles::SymbolRecord{references[i].from, references[i].to, references[i].symbol};
  });
  return cycles::rank_snarvel_fixes(snarvels, &index);
}

// The snarvel section with its fixes ranked first.
void render_ranked_section(std::string& text, const std::vector<CircularDependency>& snarvels, bool evidence,
                           const std::vector<EvidenceReference>& references) {
  // Ranking and rendering get the same vector in the same order, so the fixes belong to the
  // records they are printed under.
  render_snarvel_section(text, snarvels, fixes_of(snarvels, references), evidence);
}

// The line comes before the statement so that the statement can be left out; SourceLocation itself
// wants file, statement, line. An empty statement prints as a bare `file:line`, as app/a/y.rs:4
// does in the edge evidence test.
SourceLocation at(std::string file, std::uint64_t line, std::string statement = "") {
  return SourceLocation{std::move(file), std::move(statement), line};
}

DependencyReference ref(std::string target, std::optional<std::string> module, std::string symbol,
                        std::optional<SourceLocation> location) {
  DependencyReference r(std::move(target), std::move(module), std::move(symbol));
  r.location = std::move(location);
  return r;
}

// Module `a` gets the path app/a.rs, which the locations in three_module_loop spell out by hand,
// so a rename has to be made in both places.
BuildingBlock module(std::string name, std::uint64_t lines, std::vector<DependencyReference> refs) {
  BuildingBlock b(name, "app/" + name + ".rs", BuildingBlockKind::Module, Language::Rust);
  b.lines_of_code = lines;
  b.references = std::move(refs);
  return b;
}

// app::a -> app::b -> app::c -> app::a, and app::d -> app::a outside the
// loop. a's edge to b stands on two imports.
std::vector<BuildingBlock> three_module_loop() {
  // The line counts add up to 1,000, of which a, b and c hold 600; that is where `600 lines, 60%
  // of the code` in the reports comes from. Nothing imports d, so it stays out of the snarvel but
  // still counts in the total.
  BuildingBlock app("app", "app", BuildingBlockKind::Package, Language::Rust);
  app.children = {
      module("a", 100, {ref("app", "b", "B", at("app/a.rs", 1, "use crate::b::B;")),
                        ref("app", "b", "B2", at("app/a.rs", 2, "use crate::b::B2;"))}),
      module("b", 200, {ref("app", "c", "C", at("app/b.rs", 3, "use crate::c::{\n    C,\n};"))}),
      module("c", 300, {ref("app", "a", "A", at("app/c.rs", 5, "use crate::a::A;"))}),
      module("d", 400, {ref("app", "a", "A", at("app/d.rs", 1, "use crate::a::A;"))}),
  };
  return {app};
}

// Finds the snarvels, then ranks them in place. Ranking needs the tree again to weigh a snarvel
// against the whole code, and it supplies the priority that the reports print.
std::vector<CircularDependency> ranked_snarvels(const std::vector<BuildingBlock>& roots) {
  std::vector<CircularDependency> snarvels = cycles::find_circular_dependencies(roots);
  cycles::rank_circular_dependencies(roots, snarvels);
  return snarvels;
}

// Only the target end carries a symbol. An empty module is passed on as an empty string, not left
// unset, and the endpoint text skips it: package `api` with module "" prints as `api`.
RuleViolation violation(std::string from_package, std::string from_module, std::string to_package,
                        std::string to_module, std::string symbol, std::optional<SourceLocation> location) {
  RuleViolation v;
  v.from = with_module(with_package({}, from_package), from_module);
  v.to = with_symbol(with_module(with_package({}, to_package), to_module), symbol);
  v.location = std::move(location);
  return v;
}

// A snarvel record as the analysis hands it over: closed loop over the
// members, one enumerated loop, one deep edge per loop edge.
CircularDependency two_member_snarvel(std::string a, std::string b, std::optional<std::string> package) {
  // `a` and `b` are copied because later fields need them again; `package` has its last use here
  // and can be moved. The edges start without references, so a test sees only the locations it
  // adds itself. A record without a package prints as cross-package.
  CircularDependency s;
  s.members = {a, b};
  s.representative_loop = {a, b, a};
  s.representative_edges = {SnarvelEdge{a, b, {}}, SnarvelEdge{b, a, {}}};
  s.loops = {s.representative_edges};
  s.deep_edges = {DeepCycleEdge{a, b, {}, {}}, DeepCycleEdge{b, a, {}, {}}};
  s.package = std::move(package);
  return s;
}

TEST(DescribeViolationEndpoint, PartsFileOrUnknown) {
  struct Case {
    ViolationLocation location;
    const char* want;
  };
  // Parts are joined with `::`, a file stands in when there is neither package nor module, and a
  // location with nothing set becomes `<unknown>`. A module without a package keeps the leading
  // `::`, so `::db` can't be mistaken for a package called db.
  const Case cases[] = {
      {with_symbol(with_module(with_package({}, "core"), "db"), "Repo"), "core::db::Repo"},
      {with_symbol(with_module(with_package({}, "core"), ""), "Repo"), "core::Repo"},  // empty module skipped
      {with_symbol(with_package({}, "core"), ""), "core"},
      {with_module({}, "db"), "::db"},
      {with_file({}, "src/a.ts"), "src/a.ts"},
      {ViolationLocation{}, "<unknown>"},
  };
  for (const Case& c : cases) EXPECT_EQ(describe_violation_endpoint(c.location), c.want) << c.want;
}

TEST(RenderRuleValidationReport, NoViolationsNamesTheCheckedCount) {
  // Zero checked dependencies still give the full success sentence, not an empty report.
  RuleCheckResult check;
  EXPECT_EQ(render_rule_validation_report(check),
            "# Rule Validation\n\nAll 0 cross-package dependencies are allowed by the rules.\n");
  check.checked_references = 12;
  check.allowed_references = 12;
  EXPECT_EQ(render_rule_validation_report(check),
            "# Rule Validation\n\nAll 12 cross-package dependencies are allowed by the rules.\n");
}

TEST(RenderRuleValidationReport, GroupsByPackagePairInFirstSeenOrder) {
  RuleCheckResult check;
  check.checked_references = 5;
  // web to db comes first and third. The edge list folds the two into one line with a count of 2,
  // while the violation list keeps them in input order with api in between. The api violation has
  // no location and so gets no line beneath it.
  check.violations = {
      violation("web", "ui", "db", "pool", "Pool", at("web/src/ui.ts", 4)),
      violation("api", "", "db", "", "Conn", std::nullopt),
      violation("web", "forms", "db", "pool", "Repo", at("web/src/forms.ts", 9)),
  };
  RuleViolation unknown;  // no packages at all
  // Missing packages form a pair of their own, so this record counts as the third edge and isn't
  // dropped.
  check.violations.push_back(unknown);
  EXPECT_EQ(render_rule_validation_report(check),
            "# Rule Validation\n"
            "\n"
            "Found 4 rule violations across 3 disallowed edges.\n"
            "\n"
            "### Disallowed edges\n"
            "- web → db (2 violations)\n"
            "- api → db (1 violation)\n"
            "- <unknown> → <unknown> (1 violation)\n"
            "\n"
            "### Violations\n"
            "- web::ui → db::pool::Pool\n"
            "  - web/src/ui.ts:4\n"
            "- api → db::Conn\n"
            "- web::forms → db::pool::Repo\n"
            "  - web/src/forms.ts:9\n"
            "- <unknown> → <unknown>\n");
}

TEST(RenderRuleValidationReport, OneEdgeIsSingular) {
  RuleCheckResult check;
  // Three symbols but one package pair: edges are counted by package, so the heading says 3
  // violations across 1 edge, and `edge` has to lose its plural.
  check.violations = {violation("web", "ui", "db", "", "A", std::nullopt),
                      violation("web", "ui", "db", "", "B", std::nullopt),
                      violation("web", "ui", "db", "", "C", std::nullopt)};
  const std::string text = render_rule_validation_report(check);
  EXPECT_NE(text.find("Found 3 rule violations across 1 disallowed edge.\n"), std::string::npos) << text;
  EXPECT_NE(text.find("- web → db (3 violations)\n"), std::string::npos) << text;
}

TEST(RenderValidationReport, ThreeModuleLoopFromAScannedTree) {
  const std::vector<BuildingBlock> roots = three_module_loop();
  std::vector<CircularDependency> snarvels = ranked_snarvels(roots);
  RuleCheckResult check;
  check.checked_references = 5;
  // The same import as the loop's c -> a edge, entered by hand as a violation. Both ends lie in
  // package app, hence `app → app` in the edge list.
  check.violations = {violation("app", "c", "app", "a", "A", at("app/c.rs", 5))};
  // Matches full module names and marks the records in place. It has to run before the fixes are
  // ranked and the report is rendered, since the marked edge shows up both as a line of its own
  // and as a note on the suggested cut.
  cycles::mark_rule_breaking_cycle_edges(snarvels, [](std::string_view from, std::string_view to) {
    return from == "app::c" && to == "app::a";
  });
  // a -> b stands on two imports, the other two edges on one each, and the expected cut is c -> a
  // with its single reference. This report names the cut without its statement and points to
  // check-circles for it.
  EXPECT_EQ(render_validation_report(check, snarvels, fixes_of(snarvels)),
            "# Validation\n"
            "\n"
            "## Rules\n"
            "\n"
            "Found 1 rule violations across 1 disallowed edge.\n"
            "\n"
            "### Disallowed edges\n"
            "- app → app (1 violation)\n"
            "\n"
            "### Violations\n"
            "- app::c → app::a::A\n"
            "  - app/c.rs:5\n"
            "\n"
            "## Circular dependencies\n"
            "\n"
            "Found 1 circular dependency.\n"
            "Listed most urgent first (priority: High, Medium, Low): start with the first one.\n"
            "\n"
            "- Snarvel of 3 modules (within `app`): app::a, app::b, app::c\n"
            "  - representative loop: app::a → app::b → app::c → app::a\n"
            "  - priority: High (one level down · 600 lines, 60% of the code)\n"
            "  - breaks a dependency rule: app::c → app::a (your rules don't allow it, so cut it first)\n"
            "  - app/a.rs:1\n"
            "  - app/a.rs:2\n"
            "  - app/b.rs:3\n"
            "  - app/c.rs:5\n"
            "  - suggested cuts to dissolve the snarvel (1 loops):\n"
            "    - cut app::c → app::a — breaks 1 of 1 loops, 1 reference, breaks a dependency rule (run "
            "check-circles for the exact statements)\n");
}

TEST(RenderCircularDependenciesReport, CutsListTheirStatementsOnce) {
  const std::vector<BuildingBlock> roots = three_module_loop();
  const std::vector<CircularDependency> snarvels = ranked_snarvels(roots);
  // The snarvels were not marked against any rules, so the rule line and the note on the cut are
  // both absent. Only the import behind the cut shows its source text; the locations above it are
  // bare `file:line`.
  const std::string text = render_circular_dependencies_report(snarvels, fixes_of(snarvels));
  EXPECT_EQ(text,
            "# Circular Dependencies\n"
            "\n"
            "Found 1 circular dependency.\n"
            "Listed most urgent first (priority: High, Medium, Low): start with the first one.\n"
            "\n"
            "- Snarvel of 3 modules (within `app`): app::a, app::b, app::c\n"
            "  - representative loop: app::a → app::b → app::c → app::a\n"
            "  - priority: High (one level down · 600 lines, 60% of the code)\n"
            "  - app/a.rs:1\n"
            "  - app/a.rs:2\n"
            "  - app/b.rs:3\n"
            "  - app/c.rs:5\n"
            "  - suggested cuts to dissolve the snarvel (1 loops):\n"
            "    - cut app::c → app::a — breaks 1 of 1 loops, 1 reference\n"
            "      - app/c.rs:5 `use crate::a::A;`\n");
}

TEST(RenderSnarvelSection, NoSnarvels) {
  std::string text;
  // Evidence is asked for, yet an empty list ends after one sentence, with no hints on order or
  // priority.
  render_ranked_section(text, {}, true, {});
  EXPECT_EQ(text, "No circular dependencies found.\n");
}

TEST(RenderSnarvelSection, TwoMembersGetTheShortHeadingAndEachLocationOnce) {
  CircularDependency s = two_member_snarvel("web", "core", std::nullopt);
  // A location counts as seen by file and line alone. web/a.ts:3 comes twice with different
  // statements and web/b.ts:1 stands behind both edges, so five entries print as three lines, in
  // the order first met.
  s.deep_edges[0].references = {at("web/a.ts", 3), at("web/a.ts", 3, "again"), at("web/b.ts", 1)};
  s.deep_edges[1].references = {at("web/b.ts", 1), at("core/x.ts", 7)};
  s.rule_breaking_edges = {{"core", "web"}};
  // The values are the snarvel's lines, the total lines, the depth and the level. 5 of 1,000 is
  // 0.5%, which prints as `<1%` and not as 0%.
  s.priority = cycles::SnarvelPriority{5, 1000, 0, cycles::Priority::High};
  std::string text;
  // With two members the loop itself is the heading, so no `representative loop` line follows, and
  // no cut is suggested.
  render_ranked_section(text, {s}, false, {});
  EXPECT_EQ(text,
            "Found 1 circular dependency.\n"
            "Listed most urgent first (priority: High, Medium, Low): start with the first one.\n"
            "\n"
            "- web → core → web (cross-package)\n"
            "  - priority: High (top level · 5 lines, <1% of the code)\n"
            "  - breaks a dependency rule: core → web (your rules don't allow it, so cut it first)\n"
            "  - web/a.ts:3\n"
            "  - web/b.ts:1\n"
            "  - core/x.ts:7\n");
}

TEST(RenderSnarvelSection, TruncatedLoopCountIsSaid) {
  std::vector<CircularDependency> snarvels = ranked_snarvels(three_module_loop());
  // Ends the test here on any other count, because the lines below index the first record.
  ASSERT_EQ(snarvels.size(), 1u);
  // When enumeration stopped early, `1 loops` is only the number looked at, and the heading has to
  // say so.
  snarvels[0].loops_truncated = true;
  // The sentence about urgency depends on the priority: without one, the list must not claim to be
  // ranked.
  snarvels[0].priority.reset();
  std::string text;
  render_ranked_section(text, snarvels, false, {});
  EXPECT_EQ(text.find("Listed most urgent first"), std::string::npos) << text;
  EXPECT_NE(text.find("  - suggested cuts to dissolve the snarvel (1 loops (loops broken counted over the first "
                      "enumerated loops only)):\n"),
            std::string::npos)
      << text;
}

// A snarvel of three members with one enumerated loop through them in
// member order: a -> b -> c -> a.
CircularDependency three_member_snarvel(const std::string& a, const std::string& b, const std::string& c,
                                        std::string package) {
  // `deep_edges` stays empty, so reports built from this record print no plain location lines.
  CircularDependency s;
  s.members = {a, b, c};
  s.representative_loop = {a, b, c, a};
  s.package = std::move(package);
  s.loops = {{SnarvelEdge{a, b, {}}, SnarvelEdge{b, c, {}}, SnarvelEdge{c, a, {}}}};
  // A copy, taken once `loops` is filled: references that a test later adds to `loops[0]` don't
  // reach it.
  s.representative_edges = s.loops[0];
  return s;
}

// Eleven symbols of p::b::y imported by both p::a::x and p::c::z: ten lines,
// then "and 1 more". The eleventh was not printed, so the finer view still
// suggests it, and only it.
TEST(RenderSnarvelSection, SymbolMovesCutAfterTen) {
  // The same loop at two depths: x lies in p::a, y in p::b and z in p::c. That nesting makes the
  // second record a finer view of the first.
  const CircularDependency coarse = three_member_snarvel("p::a", "p::b", "p::c", "p");
  const CircularDependency finer = three_member_snarvel("p::a::x", "p::b::y", "p::c::z", "p");
  std::vector<EvidenceReference> evidence;
  for (int i = 0; i <= 10; ++i) {
    // Padded to two digits so that text order equals number order. Sorted as text, an unpadded S10
    // would come before S2 and another symbol would end up eleventh.
    const std::string symbol = "S" + std::string(i < 10 ? "0" : "") + std::to_string(i);
    // The evidence names only the deep modules. Under the coarse snarvel the importers are lifted
    // to p::a and p::c, while the source stays p::b::y.
    evidence.push_back({"p::a::x", "p::b::y", symbol, std::nullopt});
    evidence.push_back({"p::c::z", "p::b::y", symbol, std::nullopt});
  }
  std::string text;
  render_ranked_section(text, {coarse, finer}, true, evidence);
  // No record has a priority, so there is no sentence on urgency. With eleven symbols on a -> b,
  // moving one leaves ten behind, and the expected lines name no broken loop.
  std::string want =
      "Found 2 circular dependencies.\n"
      "Numbered in the order listed. A finer view shows an earlier snarvel one level deeper; symbols already "
      "suggested there are left out.\n"
      "\n"
      "- Snarvel of 3 modules (within `p`): p::a, p::b, p::c\n"
      "  - representative loop: p::a → p::b → p::c → p::a\n"
      "  - suggested cuts to dissolve the snarvel (1 loops):\n"
      "    - cut p::c → p::a — breaks 1 of 1 loops, 0 references\n"
      "  - symbols to move into a module below their importers (the new home must not import back into the "
      "snarvel):\n";
  for (int i = 0; i < 10; ++i) want += "    - `S0" + std::to_string(i) + "` from p::b::y, imported by p::a, p::c\n";
  want +=
      "    - and 1 more\n"
      "- Snarvel of 3 modules (within `p`, finer view of snarvel 1): p::a::x, p::b::y, p::c::z\n"
      "  - representative loop: p::a::x → p::b::y → p::c::z → p::a::x\n"
      "  - suggested cuts to dissolve the snarvel (1 loops):\n"
      "    - cut p::c::z → p::a::x — breaks 1 of 1 loops, 0 references\n"
      "  - symbols to move into a module below their importers (the new home must not import back into the "
      "snarvel):\n"
      "    - `S10` from p::b::y, imported by p::a::x, p::c::z\n";
  EXPECT_EQ(text, want);
}

// Two imports on one line behind the cut print one reference line; the
// count still says two.
TEST(RenderSnarvelSection, CutReferencesPrintEachFileLineOnce) {
  CircularDependency s = three_member_snarvel("p::a", "p::b", "p::c", "p");
  std::vector<SnarvelEdge>& loop = s.loops[0];
  // Two references on each edge, so no cut is cheaper than another. The count printed with the cut
  // comes from these loop edges.
  loop[0].references = {at("p/a.rs", 1), at("p/a.rs", 2)};
  loop[1].references = {at("p/b.rs", 1), at("p/b.rs", 2)};
  // Both share p/c.rs:5. The first statement is the one printed; the second only adds to the
  // count.
  loop[2].references = {at("p/c.rs", 5, "use crate::a::{A,"), at("p/c.rs", 5, "use crate::a::A2};")};
  std::string text;
  render_ranked_section(text, {s}, true, {});
  EXPECT_EQ(text,
            "Found 1 circular dependency.\n"
            "\n"
            "- Snarvel of 3 modules (within `p`): p::a, p::b, p::c\n"
            "  - representative loop: p::a → p::b → p::c → p::a\n"
            "  - suggested cuts to dissolve the snarvel (1 loops):\n"
            "    - cut p::c → p::a — breaks 1 of 1 loops, 2 references\n"
            "      - p/c.rs:5 `use crate::a::{A,`\n");
}

// Snarvel 3 refines both 1 and 2: it is tagged with 2, and the symbols
// moved in either are not suggested again; alone it would suggest both.
TEST(RenderSnarvelSection, FinerViewOfTwoEarlierSnarvels) {
  const CircularDependency coarse = two_member_snarvel("p::a", "p::b", "p");
  CircularDependency middle;
  // Two members, p::a::w and p::a::x, fall inside the one coarse member p::a, so the edge between
  // them vanishes at the top and only a -> b -> a remains. The edge list starts at x and the
  // printed loop at w, but both describe the same round.
  middle.members = {"p::a::w", "p::a::x", "p::b::y"};
  middle.representative_loop = {"p::a::w", "p::b::y", "p::a::x", "p::a::w"};
  middle.package = "p";
  middle.loops = {{SnarvelEdge{"p::a::x", "p::a::w", {}}, SnarvelEdge{"p::a::w", "p::b::y", {}},
                   SnarvelEdge{"p::b::y", "p::a::x", {}}}};
  CircularDependency fine;
  fine.members = {"p::a::w::k", "p::a::x::m", "p::b::y::n"};
  fine.representative_loop = {"p::a::w::k", "p::b::y::n", "p::a::x::m", "p::a::w::k"};
  fine.package = "p";
  fine.loops = {{SnarvelEdge{"p::a::x::m", "p::a::w::k", {}}, SnarvelEdge{"p::a::w::k", "p::b::y::n", {}},
                 SnarvelEdge{"p::b::y::n", "p::a::x::m", {}}}};
  // `Back` runs from p::b to p::a even at the top, so snarvel 1 suggests it. `Inner` first joins
  // two different members in snarvel 2, which suggests that one. Nothing is left for snarvel 3,
  // hence its missing symbol section.
  const std::vector<EvidenceReference> evidence = {
      {"p::a::x::m", "p::a::w::k", "Inner", std::nullopt},  // inside p::a: nothing to move at the top
      {"p::b::y::n", "p::a::x::m", "Back", std::nullopt},
  };
  std::string text;
  render_ranked_section(text, {coarse, middle, fine}, true, evidence);
  EXPECT_EQ(text,
            "Found 3 circular dependencies.\n"
            "Numbered in the order listed. A finer view shows an earlier snarvel one level deeper; symbols already "
            "suggested there are left out.\n"
            "\n"
            "- p::a → p::b → p::a (within `p`)\n"
            "  - symbols to move into a module below their importers (the new home must not import back into the "
            "snarvel):\n"
            "    - `Back` from p::a::x::m, imported by p::b — breaks 1 of 1 loops\n"
            "- Snarvel of 3 modules (within `p`, finer view of snarvel 1): p::a::w, p::a::x, p::b::y\n"
            "  - representative loop: p::a::w → p::b::y → p::a::x → p::a::w\n"
            "  - suggested cuts to dissolve the snarvel (1 loops):\n"
            "    - cut p::a::x → p::a::w — breaks 1 of 1 loops, 0 references\n"
            "  - symbols to move into a module below their importers (the new home must not import back into the "
            "snarvel):\n"
            "    - `Inner` from p::a::w::k, imported by p::a::x — breaks 1 of 1 loops\n"
            "- Snarvel of 3 modules (within `p`, finer view of snarvel 2): p::a::w::k, p::a::x::m, p::b::y::n\n"
            "  - representative loop: p::a::w::k → p::b::y::n → p::a::x::m → p::a::w::k\n"
            "  - suggested cuts to dissolve the snarvel (1 loops):\n"
            "    - cut p::a::x::m → p::a::w::k — breaks 1 of 1 loops, 0 references\n");

  // Emptied so that the search sees only the second rendering, where no earlier snarvel has used
  // up a symbol.
  text.clear();
  render_ranked_section(text, {fine}, true, evidence);
  EXPECT_NE(text.find("    - `Inner` from p::a::w::k, imported by p::a::x::m — breaks 1 of 1 loops\n"
                      "    - `Back` from p::a::x::m, imported by p::b::y::n — breaks 1 of 1 loops\n"),
            std::string::npos)
      << text;
}

TEST(DescribeNestingDepth, LevelWordsAndShares) {
  using cycles::Priority;
  using cycles::SnarvelPriority;
  struct Case {
    SnarvelPriority priority;
    const char* want;
  };
  // Depth picks the words, and depths 2 and 3 share one phrase. Zero lines drop the share
  // altogether, even with a total of 1,000; a total of zero gives `<1%`, so the share can't be a
  // plain division. Percentages round down: 999 of 1,000 is 99.9% and prints as 99%, while
  // 1,234,567 of 2,469,134 is exactly 50%.
  const Case cases[] = {
      {{0, 1000, 0, Priority::High}, "top level"},
      {{0, 0, 1, Priority::Medium}, "one level down"},
      {{5, 1000, 2, Priority::Low}, "deeper inside · 5 lines, <1% of the code"},
      {{7, 0, 3, Priority::Low}, "deeper inside · 7 lines, <1% of the code"},
      {{1234567, 2469134, 1, Priority::Medium}, "one level down · 1,234,567 lines, 50% of the code"},
      {{999, 1000, 0, Priority::High}, "top level · 999 lines, 99% of the code"},
      {{1000, 1000, 0, Priority::High}, "top level · 1,000 lines, 100% of the code"},
  };
  for (const Case& c : cases) EXPECT_EQ(describe_nesting_depth(c.priority), c.want);
}

TEST(StripPackagePrefix, OnlyTheSnarvelsOwnPackage) {
  // What gets stripped is the package name plus `::`. `app` alone has no `::`, and `apps::a`
  // merely starts with the same letters, so both come back whole.
  CircularDependency s = two_member_snarvel("app::a", "app::b", "app");
  EXPECT_EQ(strip_package_prefix(s, "app::a::x"), "a::x");
  EXPECT_EQ(strip_package_prefix(s, "app"), "app");
  EXPECT_EQ(strip_package_prefix(s, "apps::a"), "apps::a");
  s.package.reset();
  EXPECT_EQ(strip_package_prefix(s, "app::a"), "app::a");
}

TEST(RenderNewIssuesSince, OnlyTheNonEmptySections) {
  const std::vector<RuleViolation> violations = {violation("web", "ui", "db", "", "Pool", at("web/ui.ts", 2))};
  // With no snarvels the circular dependency section is left out entirely, not filled with `No
  // circular dependencies found.`
  EXPECT_EQ(render_new_issues_since(violations, {}, {}, "HEAD~1"),
            "# New architecture issues since `HEAD~1`\n"
            "\n"
            "## Rules\n"
            "\n"
            "Found 1 rule violations across 1 disallowed edge.\n"
            "\n"
            "### Disallowed edges\n"
            "- web → db (1 violation)\n"
            "\n"
            "### Violations\n"
            "- web::ui → db::Pool\n"
            "  - web/ui.ts:2\n");
  ValidationDiff diff;
  diff.new_snarvels = {two_member_snarvel("a", "b", std::nullopt)};
  diff.resolved_violations = violations;  // what the working tree fixed is not shown
  diff.unchanged_snarvels = {two_member_snarvel("c", "d", std::nullopt)};
  // Only the new snarvel reaches the text: the violations sit under resolved, so there is no Rules
  // section, and the c/d pair is unchanged. The fixes are ranked for the same list of new snarvels
  // that is shown.
  EXPECT_EQ(render_new_issues_since(diff, fixes_of(diff.new_snarvels), "main"),
            "# New architecture issues since `main`\n"
            "\n"
            "## Circular dependencies\n"
            "\n"
            "Found 1 circular dependency.\n"
            "\n"
            "- a → b → a (cross-package)\n");
}

TEST(RenderSnarvelEdgeEvidence, GroupsLiftedEdgesAndSkipsThoseOfCoarserViews) {
  // Without snarvels there isn't even a heading, so the result can be appended to a report and
  // change nothing.
  EXPECT_EQ(render_snarvel_edge_evidence({}), "");

  CircularDependency coarse = two_member_snarvel("app::a", "app::b", "app");
  // Two deep edges lead from a to b and one back, which lifts to two edges. Of the five
  // references, app/a/x.rs:2 occurs twice and counts once, giving `2 edges, 4 references`. The
  // copy met first supplies the statement, its line break and double space folded to single
  // spaces. Lines are sorted within an edge, so 2 comes before 9.
  coarse.deep_edges = {
      DeepCycleEdge{"app::a::x", "app::b", {at("app/a/x.rs", 9, "use b;"), at("app/a/x.rs", 2, "use  b::{\n Q };")},
                    {}},
      DeepCycleEdge{"app::a::y", "app::b::z", {at("app/a/y.rs", 4), at("app/a/x.rs", 2, "other text")}, {}},
      DeepCycleEdge{"app::b::z", "app::a::y", {at("app/b/z.rs", 1, "use a;")}, {}},
  };
  // Finer: its edges were all listed under the coarse snarvel.
  CircularDependency finer = two_member_snarvel("app::a::y", "app::b::z", "app");
  // Exact copies of edges shown under snarvel 1. The record keeps its heading, with `0 more
  // edges`, so the numbers still match the list above.
  finer.deep_edges = {coarse.deep_edges[1], coarse.deep_edges[2]};
  CircularDependency cross = two_member_snarvel("app", "lib", std::nullopt);
  // An edge without references is still listed and counted. With no package there is no prefix to
  // strip, so the names print in full.
  cross.deep_edges = {DeepCycleEdge{"app", "lib", {}, {}}};

  EXPECT_EQ(render_snarvel_edge_evidence({coarse, finer, cross}),
            "\n"
            "## Edges inside each snarvel\n"
            "\n"
            "Numbered in the order listed above.\n"
            "\n"
            "### Snarvel 1 (within `app`): 2 edges, 4 references\n"
            "- a → b\n"
            "  - app/a/x.rs:2 `use b::{ Q };`\n"
            "  - app/a/x.rs:9 `use b;`\n"
            "  - app/a/y.rs:4\n"
            "- b → a\n"
            "  - app/b/z.rs:1 `use a;`\n"
            "\n"
            "### Snarvel 2 (within `app`, finer view of snarvel 1): 0 more edges, 0 references\n"
            "\n"
            "### Snarvel 3 (cross-package): 1 edges, 0 references\n"
            "- app → lib\n");
}

}  // namespace
}  // namespace velkor::validation
