/*
 * Checks how a tree of blocks with shown flags filters a visual graph. The helper shown builds
 * such trees, and sample_graph supplies a fixed graph of one group with two packages. The tests
 * cover the labels gathered from hidden blocks, the removal of those blocks with their descendants
 * and edges, and the lookups that answer for a single path.
 */
#include "core/visualization/view_filters.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/visualization/tests/graph_records.h"

namespace velkor::visualization {
namespace {

using testing::edge_ids;
using testing::make_edge;
using testing::make_node;
using testing::node_ids;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Blocks are shown unless the third argument is false. The fourth marks a workspace node, whose
// name does not become part of the paths below it.
ShownBuildingBlock shown(std::string name, std::vector<ShownBuildingBlock> children = {}, bool is_shown = true,
                         bool workspace = false) {
  return {std::move(name), std::move(children), is_shown, workspace};
}

// ws (group) -> app -> {net -> client, ui}; core -> db
VisualGraph sample_graph() {
  VisualGraph graph;
  graph.nodes = {make_node("g", "ws:ws", {}, 0),       make_node("app", "app", "g", 1),
                 make_node("net", "app::net", "app"),  make_node("client", "app::net::client", "net"),
                 make_node("ui", "app::ui", "app"),    make_node("core", "core", "g", 1),
                 make_node("db", "core::db", "core")};
  // Three of these edges touch something inside app, so hiding app must leave just core>g.
  graph.edges = {make_edge("client", "db"), make_edge("ui", "net"), make_edge("db", "ui"), make_edge("core", "g")};
  return graph;
}

TEST(CollectHiddenLabels, PrefixesSkipWorkspaceNodes) {
  // The hidden group gives ws:ws, yet its child is app and not ws::app. Below app the names do
  // join, which gives app::net. The block core is shown and so is not listed.
  const std::vector<ShownBuildingBlock> tree = {
      shown("ws", {shown("app", {shown("net", {}, false)}, false), shown("core")}, false, true)};
  EXPECT_THAT(collect_hidden_labels(tree), ElementsAre("ws:ws", "app", "app::net"));
}

TEST(HideViewBlocks, RemovesHiddenBlocksWithEverythingBelowThem) {
  // A hidden package under a shown workspace node, looked up by its own name.
  const std::vector<ShownBuildingBlock> hide_app = {
      shown("ws", {shown("app", {}, false), shown("core")}, true, true)};
  VisualGraph without_app = hide_view_blocks(sample_graph(), hide_app);
  EXPECT_THAT(node_ids(without_app), ElementsAre("g", "core", "db"));
  EXPECT_THAT(edge_ids(without_app), ElementsAre("core>g"));

  // The tree names no children, but the nodes of the graph hang below the group through their
  // parents, so nothing remains.
  const std::vector<ShownBuildingBlock> hide_group = {shown("ws", {}, false, true)};
  VisualGraph nothing = hide_view_blocks(sample_graph(), hide_group);
  EXPECT_THAT(node_ids(nothing), IsEmpty());
  EXPECT_THAT(edge_ids(nothing), IsEmpty());

  // Hiding net also takes client, its child, while its sibling ui stays. The tree may start at a
  // package, without the group.
  const std::vector<ShownBuildingBlock> hide_module = {shown("app", {shown("net", {}, false)})};
  EXPECT_THAT(node_ids(hide_view_blocks(sample_graph(), hide_module)),
              ElementsAre("g", "app", "ui", "core", "db"));

  // All shown, nothing matching, or no tree: unchanged.
  for (const std::vector<ShownBuildingBlock>& tree :
       {std::vector<ShownBuildingBlock>{shown("app", {shown("net")})},
        std::vector<ShownBuildingBlock>{shown("billing", {}, false)}, std::vector<ShownBuildingBlock>{}}) {
    // Compares whole graphs, so edges and fields must be untouched too, not just the ids.
    EXPECT_EQ(hide_view_blocks(sample_graph(), tree), sample_graph());
  }
}

TEST(ShownBlockLookups, FollowNamesExactly) {
  // Two roots share a name. The lookup settles on the first and does not go back to try the
  // second, so app::other is not found.
  const std::vector<ShownBuildingBlock> tree = {shown("app", {shown("net", {}, false), shown("ui")}),
                                                shown("app", {shown("other")})};
  EXPECT_TRUE(shown_block_exists(tree, "app::net"));
  EXPECT_FALSE(shown_block_exists(tree, "app::other"));  // the first "app" is taken
  EXPECT_FALSE(shown_block_exists(tree, "app::net::deeper"));
  EXPECT_FALSE(shown_block_exists(tree, "app_x"));
  EXPECT_TRUE(is_block_shown(tree, "app::ui"));
  // The block net exists but is hidden, so the two lookups give different answers for it.
  EXPECT_FALSE(is_block_shown(tree, "app::net"));
  EXPECT_FALSE(is_block_shown(tree, "billing"));
  // An empty tree means that nothing is filtered, so any path counts as shown. In a tree with
  // entries, an unlisted name such as billing does not.
  EXPECT_TRUE(is_block_shown({}, "anything::at::all"));
  const std::vector<std::string_view> segments = {"app", "ui"};
  // Must be an ASSERT, since the next line reads through the pointer.
  ASSERT_NE(find_shown_block(tree, segments), nullptr);
  EXPECT_EQ(find_shown_block(tree, segments)->name, "ui");
}

}  // namespace
}  // namespace velkor::visualization
