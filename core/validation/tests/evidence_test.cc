/*
 * Checks how the imports between two endpoints are gathered from a block tree and printed as a
 * Markdown list. A shared workspace holds repeated, unlocated and differently spelt references;
 * collect_dependency_evidence turns it into a sorted list without repeats, and
 * render_dependency_evidence groups that list by place and target. The endpoint match and the list
 * of located files are tested directly on small inputs.
 */
#include "core/validation/evidence.h"

#include <gtest/gtest.h>

namespace velkor::validation {
namespace {

BuildingBlock block(std::string name, BuildingBlockKind kind, std::vector<DependencyReference> refs = {},
                    std::vector<BuildingBlock> children = {}) {
  BuildingBlock b(name, name, kind, Language::JavaScript);
  b.references = std::move(refs);
  b.children = std::move(children);
  return b;
}

DependencyReference ref(std::string target, std::optional<std::string> module, std::string symbol,
                        std::optional<SourceLocation> location = std::nullopt) {
  DependencyReference r(std::move(target), std::move(module), std::move(symbol));
  r.location = std::move(location);
  return r;
}

// SourceLocation takes file, statement, line in that order, while this helper puts the line second
// so that the statement can be left out.
SourceLocation at(std::string file, std::uint64_t line, std::string statement = "import x") {
  return SourceLocation{std::move(file), std::move(statement), line};
}

// app::ui::widgets and app::ui::forms import from core (spelt my_core in
// one import, my-core on disk); app::api imports elsewhere. The packages
// sit under a language root, which is not part of any module path.
std::vector<BuildingBlock> workspace() {
  using K = BuildingBlockKind;
  BuildingBlock widgets =
      block("widgets", K::Module,
            {ref("my_core", "db::pool", "Repo", at("app/ui/widgets.ts", 3, "import {\n  Repo,\n  Pool\n} from 'core'")),
             ref("my-core", "db::pool", "Pool", at("app/ui/widgets.ts", 3)),
             ref("my-core", "db::pool", "Pool", at("app/ui/widgets.ts", 3)),  // scanned twice: one remains
             ref("my-core", "db", "declared", std::nullopt)});
  // Borrows the location of a widgets import on purpose: the record then differs from that one in
  // its importing module alone.
  BuildingBlock forms = block("forms", K::Module, {ref("my-core", "db::pool", "Pool", at("app/ui/widgets.ts", 3))});
  // The directory has no imports of its own but adds a segment, giving app::ui::widgets.
  BuildingBlock ui = block("ui", K::Directory, {}, {widgets, forms});
  BuildingBlock api = block("api", K::Module, {ref("react", std::nullopt, "default", at("app/api.ts", 1))});
  BuildingBlock app = block("app", K::Package, {ref("my-core", std::nullopt, "my-core", at("app/package.json", 1))},
                            {ui, api});
  // The tree has no block for db::pool, yet imports of it are still reported with that full path.
  BuildingBlock core = block("my-core", K::Package, {}, {block("db", K::Module)});
  BuildingBlock root = block("JavaScript", K::Group, {}, {app, core});
  root.path.clear();
  return {root};
}

TEST(EndpointMatches, PrefixOrWithoutThePackage) {
  struct Case {
    std::vector<std::string> path;
    ModulePath endpoint;
    bool want;
  };
  // An endpoint matches as a prefix of the whole path or of the path without its first segment, so
  // {ui, x} fits {app, ui, x} the second way. The empty endpoint is a prefix of everything. As
  // my_lib and my-lib differ here, a spelling such as my_core has to become my-core before it is
  // matched.
  const Case cases[] = {
      {{"app", "ui", "widgets"}, {"app", "ui"}, true},
      {{"app", "ui"}, {"ui"}, true},
      {{"app", "ui"}, {"App", "UI"}, false},
      {{"app"}, {"app"}, true},
      {{"app"}, {"x", "app"}, false},
      {{"my_lib"}, {"my-lib"}, false},  // segments compare byte for byte
      {{"app", "ui", "x"}, {"ui", "x"}, true},
      {{"anything"}, {}, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.want, endpoint_matches(c.path, c.endpoint))
        << ::testing::PrintToString(c.path) << " vs " << ::testing::PrintToString(c.endpoint);
  }
}

TEST(CollectDependencyEvidence, SortedWithoutRepeats) {
  // The source endpoint leaves out the package, and the target covers db as well as db::pool. The
  // references of api and of the package block do not lie under ui and stay out.
  const DependencyEvidence evidence = collect_dependency_evidence(workspace(), {"ui"}, {"my-core", "db"});
  // The result repeats the endpoints as asked for, joined with "::"; the omitted package is not
  // filled in.
  EXPECT_EQ("ui", evidence.from);
  EXPECT_EQ("my-core::db", evidence.to);
  struct Want {
    const char* from;
    const char* to;
    const char* symbol;
    bool located;
  };
  // Located records are ordered by file and line, then target, then symbol. The two Pool records
  // tie on all of these and keep tree order, widgets before forms, although forms comes first by
  // name.
  const Want want[] = {
      {"app::ui::widgets", "my-core::db", "declared", false},  // unlocated first
      {"app::ui::widgets", "my-core::db::pool", "Pool", true},
      {"app::ui::forms", "my-core::db::pool", "Pool", true},   // differs only in from: kept
      {"app::ui::widgets", "my-core::db::pool", "Repo", true},  // my_core reported as my-core
  };
  // The loop below indexes both lists by the same number, so a length mismatch has to end the test
  // first.
  ASSERT_EQ(std::size(want), evidence.references.size());
  for (std::size_t i = 0; i < std::size(want); ++i) {
    EXPECT_EQ(want[i].from, evidence.references[i].from) << i;
    EXPECT_EQ(want[i].to, evidence.references[i].to) << i;
    EXPECT_EQ(want[i].symbol, evidence.references[i].symbol) << i;
    EXPECT_EQ(want[i].located, evidence.references[i].location.has_value()) << i;
  }
}

TEST(CollectDependencyEvidence, EmptyEndpointsTakeEverything) {
  const DependencyEvidence all = collect_dependency_evidence(workspace(), {}, {});
  // 5 distinct module references plus the package block's own one.
  EXPECT_EQ(6u, all.references.size());
  EXPECT_EQ("", all.from);
  // Position 0 holds the unlocated record. After it the files follow in byte order: app/api.ts,
  // app/package.json, app/ui/widgets.ts.
  EXPECT_EQ("app/api.ts", all.references[1].location->file);
  EXPECT_EQ("app", all.references[2].from);
}

TEST(RenderDependencyEvidence, GroupsByFileLineAndTarget) {
  // Three records share widgets.ts:3 and the target db::pool, so they become one row; Pool appears
  // twice because widgets and forms each import it. The row shows the statement of its first
  // record, "import x", not the longer one stored with Repo. The unlocated record names its module
  // instead of a file and does not add to the file count.
  const std::string text =
      render_dependency_evidence(collect_dependency_evidence(workspace(), {"app", "ui"}, {"my-core"}));
  EXPECT_EQ(
      "# Dependency evidence: app::ui → my-core\n"
      "\n"
      "4 reference(s) from 1 file(s).\n"
      "\n"
      "- app::ui::widgets → my-core::db: `declared`\n"
      "- app/ui/widgets.ts:3 → my-core::db::pool: `Pool`, `Pool`, `Repo`\n"
      "  `import x`\n",
      text);
}

TEST(RenderDependencyEvidence, StatementCollapsedAndNothingFound) {
  DependencyEvidence evidence;
  evidence.from = "a";
  evidence.to = "b";
  // Line breaks and runs of spaces in a statement shrink to one space each, and an empty statement
  // prints no second line. The file a.ts occurs twice but counts once, hence 3 references from 2
  // files.
  evidence.references = {{"a", "b", "X", at("a.ts", 2, "import {\n  X,\n}  from 'b'")},
                         {"a", "b", "Y", at("a.ts", 9, "")},
                         {"a", "c", "Z", at("b.ts", 9, "")}};
  EXPECT_EQ(
      "# Dependency evidence: a → b\n\n3 reference(s) from 2 file(s).\n\n"
      "- a.ts:2 → b: `X`\n  `import { X, } from 'b'`\n"
      "- a.ts:9 → b: `Y`\n"
      "- b.ts:9 → c: `Z`\n",
      render_dependency_evidence(evidence));

  // The endpoints stay set, so the heading still names them above the explanation.
  evidence.references.clear();
  EXPECT_EQ(
      "# Dependency evidence: a → b\n\nNo references found. Either the dependency does not exist, or the endpoints "
      "did not match any scanned module (endpoints are `pkg::module` prefixes; the package segment may be "
      "omitted).\n",
      render_dependency_evidence(evidence));
}

TEST(CollectPresentPairs, LocatedFilesInOrder) {
  const std::vector<EvidenceReference> records = {{"a", "b", "x", at("a.rs", 1)},
                                                  {"a", "b", "y", at("a.rs", 2)},
                                                  {"a", "b", "z", std::nullopt},
                                                  {"a", "b", "w", at("b.rs", 1)}};
  // Unlocated records are skipped and repeats stay, so a caller that wants the number of files
  // must still drop duplicates. The result consists of string views, which own no text: the
  // records have to outlive it.
  EXPECT_EQ((std::vector<std::string_view>{"a.rs", "a.rs", "b.rs"}), collect_present_pairs(records));
}

}  // namespace
}  // namespace velkor::validation
