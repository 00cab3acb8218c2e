#include "analysis/history/commit_history.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velkor::history {
namespace {

using Texts = std::vector<std::string>;

CommitWithFiles commit(std::string hash, std::vector<std::string> files) {
  return CommitWithFiles{hash, "2024-01-0" + hash + "T00:00:00+00:00", "commit " + hash, std::move(files)};
}

BuildingBlock block(std::string name, Language language, std::vector<BuildingBlock> children = {},
                    std::vector<DependencyReference> refs = {}, BuildingBlockKind kind = BuildingBlockKind::Module) {
  BuildingBlock b(name, "src/" + name, kind, language);
  b.children = std::move(children);
  b.references = std::move(refs);
  return b;
}

BuildingBlock package(std::string name, Language language, std::vector<BuildingBlock> children) {
  return block(std::move(name), language, std::move(children), {}, BuildingBlockKind::Package);
}

BuildingBlock language_root(Language language, std::vector<BuildingBlock> packages) {
  BuildingBlock root = BuildingBlock::group(std::string(config_key(language)), BuildingBlockKind::Group, language);
  root.children = std::move(packages);
  return root;
}

std::vector<std::string> module_paths(const std::vector<NodeInfo>& nodes) {
  Texts out;
  for (const NodeInfo& node : nodes) out.push_back(node.module_path);
  return out;
}

TEST(SelectHistoryCommits, FirstLastAndThoseThatTouchSources) {
  const std::vector<CommitWithFiles> commits{
      commit("1", {"README.md"}),  commit("2", {"docs/guide.md", "Makefile"}),
      commit("3", {"src/Lib.RS"}), commit("4", {"notes.txt"}),
      commit("5", {"CHANGELOG"}),
  };
  std::vector<std::string> picked;
  for (const CommitWithFiles* c : select_history_commits(commits, source_extensions(Language::Rust))) {
    picked.push_back(c->hash);
  }
  EXPECT_EQ((Texts{"1", "3", "5"}), picked);
  EXPECT_TRUE(touches_source_file(commit("x", {"a/b.Vue"}), source_extensions(std::nullopt)));
  EXPECT_FALSE(touches_source_file(commit("x", {"rs"}), source_extensions(Language::Go)));
  EXPECT_EQ(18u, source_extensions(std::nullopt).size());
  EXPECT_TRUE(select_history_commits({}, source_extensions(std::nullopt)).empty());
}

TEST(IndexBlocksByPath, NodesAndEdgesOfOneLanguage) {
  const std::vector<BuildingBlock> tops{
      package("my-lib", Language::Rust, {block("io", Language::Rust)}),
      package("app", Language::Rust,
              {block("main", Language::Rust, {},
                     {DependencyReference("my_lib", "io", "read"), DependencyReference::plain("serde", "Value"),
                      DependencyReference::plain("app", "main")})}),
  };
  const GraphSnapshot snapshot = index_blocks_by_path(tops);
  ASSERT_EQ(4u, snapshot.nodes.size());
  const NodeInfo& main = snapshot.nodes.at("app::main");
  EXPECT_EQ((NodeInfo{std::nullopt, "app::main", "main", "src/main", std::string("app"), BuildingBlockKind::Module,
                      Language::Rust}),
            main);
  EXPECT_FALSE(snapshot.nodes.at("my-lib").parent.has_value());
  EXPECT_EQ((std::set<EdgeInfo>{{"app::main", "app"}, {"app::main", "my-lib::io"}, {"app::main", "serde"}}),
            snapshot.edges);
}

TEST(DiffGraphSnapshots, SortedChanges) {
  GraphSnapshot previous, current;
  previous.nodes["a::b"].module_path = "a::b";
  previous.nodes["gone"].module_path = "gone";
  current.nodes["a::b"].module_path = "a::b";
  current.nodes["a::b"].line_count = 9;  // changed, but present in both
  current.nodes["a-b"].module_path = "a-b";
  current.nodes["a::c"].module_path = "a::c";
  previous.edges = {{"x", "y"}};
  current.edges = {{"x", "z"}, {"a", "y"}};
  const GraphDelta delta = diff_graph_snapshots(previous, current);
  EXPECT_EQ((Texts{"a-b", "a::c"}), module_paths(delta.added_nodes)) << "'-' sorts before ':'";
  EXPECT_EQ(Texts{"gone"}, module_paths(delta.removed_nodes));
  EXPECT_EQ((std::vector<EdgeInfo>{{"a", "y"}, {"x", "z"}}), delta.added_edges);
  EXPECT_EQ((std::vector<EdgeInfo>{{"x", "y"}}), delta.removed_edges);
  EXPECT_TRUE(diff_graph_snapshots(current, current).empty());
}

TEST(GroupBlocksByLanguage, LanguageRootsOrOneGroup) {
  auto groups = group_blocks_by_language({language_root(Language::Rust, {package("a", Language::Rust, {})}),
                                          language_root(Language::CSharp, {package("b", Language::CSharp, {})})});
  ASSERT_EQ(2u, groups.size());
  EXPECT_EQ(Language::Rust, groups[0].first);
  EXPECT_EQ("a", groups[0].second[0].name);
  auto single = group_blocks_by_language({package("a", Language::Go, {}), package("b", Language::Go, {})});
  ASSERT_EQ(1u, single.size());
  EXPECT_EQ(2u, single[0].second.size());
  EXPECT_TRUE(group_blocks_by_language({}).empty());
}

TEST(FoldCommitOutcome, DeltasPerLanguageInKeyOrderAgainstTheLastSuccess) {
  // Newest first: c3 has Rust and C#, c2 failed, c1 has Rust only and one
  // module fewer.
  const CommitWithFiles c3 = commit("3", {"a.rs"});
  const CommitWithFiles c2 = commit("2", {"b.rs"});
  const CommitWithFiles c1 = commit("1", {"c.rs"});
  std::vector<BuildingBlock> newest{
      language_root(Language::Rust,
                    {package("app", Language::Rust, {block("m", Language::Rust), block("n", Language::Rust)})}),
      language_root(Language::CSharp, {package("Shop", Language::CSharp, {block("Cart", Language::CSharp)})})};
  newest[0].children[0].lines_of_code = 40;
  std::vector<BuildingBlock> oldest{package("app", Language::Rust, {block("m", Language::Rust)})};
  oldest[0].lines_of_code = 25;

  HistoryResult result;
  fold_commit_outcome(result, c3, newest);
  fold_commit_outcome(result, c2, std::string("git error: boom"));
  fold_commit_outcome(result, c1, oldest);
  fold_commit_outcome(result, commit("0", {}), oldest);

  ASSERT_EQ(4u, result.commit_stats.size());
  EXPECT_EQ((CommitFigures{40, 0}), std::get<CommitFigures>(result.commit_stats[0].outcome));
  EXPECT_EQ("git error: boom", std::get<std::string>(result.commit_stats[1].outcome));
  EXPECT_EQ((CommitFigures{25, 0}), std::get<CommitFigures>(result.commit_stats[2].outcome));
  EXPECT_TRUE(result.has_previous);

  // c1 against c3 (c2 failed): csharp before rust; the C# nodes are gone
  // and Rust lost app::n. The last commit is identical to c1: no delta.
  ASSERT_EQ(2u, result.deltas.size());
  EXPECT_EQ(Language::CSharp, result.deltas[0].language);
  EXPECT_EQ("1", result.deltas[0].hash);
  EXPECT_EQ((Texts{"Shop", "Shop::Cart"}), module_paths(result.deltas[0].delta.removed_nodes));
  EXPECT_EQ(Language::Rust, result.deltas[1].language);
  EXPECT_EQ(Texts{"app::n"}, module_paths(result.deltas[1].delta.removed_nodes));

  EXPECT_EQ(2u, result.first_blocks.size());
  EXPECT_EQ("Shop", result.first_blocks.at(Language::CSharp)[0].name);
  EXPECT_TRUE(result.last_snapshots.at(Language::CSharp).nodes.empty());
  EXPECT_EQ(2u, result.last_snapshots.at(Language::Rust).nodes.size());

  auto ends = first_and_last_analysed(result.commit_stats);
  ASSERT_TRUE(ends);
  EXPECT_EQ("3", ends->first->hash);
  EXPECT_EQ("0", ends->second->hash);
  EXPECT_FALSE(first_and_last_analysed({result.commit_stats[1]}));
}

TEST(LanguageOrder, ByConfigurationKey) {
  std::set<Language, LanguageOrder> languages(kAllLanguages.begin(), kAllLanguages.end());
  Texts keys;
  for (Language language : languages) keys.emplace_back(config_key(language));
  EXPECT_EQ((Texts{"csharp", "dart", "go", "java", "javascript", "kotlin", "php", "python", "rust"}), keys);
}

TEST(StripSourceLocations, EveryDepth) {
  DependencyReference located = DependencyReference::plain("x", "y").with_location(SourceLocation{"f", "t", 1});
  std::vector<BuildingBlock> blocks{block("a", Language::Go, {block("b", Language::Go, {}, {located})}, {located})};
  strip_source_locations(blocks);
  EXPECT_FALSE(blocks[0].references[0].location);
  EXPECT_FALSE(blocks[0].children[0].references[0].location);
  EXPECT_EQ("x", blocks[0].children[0].references[0].target);
}

}  // namespace
}  // namespace velkor::history
