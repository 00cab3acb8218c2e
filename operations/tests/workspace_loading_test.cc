#include "operations/workspace_loading.h"

#include <gtest/gtest.h>

#include <functional>

namespace velkor::operations {
namespace {

std::filesystem::path fixture(const char* name) { return std::filesystem::path(VELKOR_FIXTURES) / name; }

// The first block named `name` anywhere in the trees, or null.
const BuildingBlock* find_block_named(const std::vector<BuildingBlock>& roots, std::string_view name) {
  std::vector<const BuildingBlock*> pending;
  for (const BuildingBlock& b : roots) pending.push_back(&b);
  while (!pending.empty()) {
    const BuildingBlock* b = pending.back();
    pending.pop_back();
    if (b->name == name) return b;
    for (const BuildingBlock& c : b->children) pending.push_back(&c);
  }
  return nullptr;
}

bool has_block_named(const std::vector<BuildingBlock>& roots, std::string_view name) {
  return find_block_named(roots, name) != nullptr;
}

std::string dump(const std::vector<BuildingBlock>& roots) {
  std::string out;
  std::function<void(const BuildingBlock&, int)> visit = [&](const BuildingBlock& b, int depth) {
    out += std::string(depth * 2, ' ') + b.name + " [" + b.path + "] kind " +
           std::to_string(static_cast<int>(b.kind)) + " refs";
    for (const DependencyReference& r : b.references) out += " " + r.target;
    out += "\n";
    for (const BuildingBlock& c : b.children) visit(c, depth + 1);
  };
  for (const BuildingBlock& b : roots) visit(b, 0);
  return out;
}

TEST(LoadWorkspace, WithoutConfigurationUsesTheCallersIgnorePaths) {
  Result<LoadedWorkspace, WorkspaceLoadError> plain = load_workspace(fixture("workspace_plain"), std::nullopt, std::nullopt);
  ASSERT_TRUE(plain.ok()) << plain.error().display();
  EXPECT_FALSE(plain->config.has_value());
  EXPECT_TRUE(plain->declared_not_added.empty());
  EXPECT_TRUE(has_block_named(plain->roots, "old")) << dump(plain->roots);
  EXPECT_TRUE(has_block_named(plain->roots, "cart")) << dump(plain->roots);

  Result<LoadedWorkspace, WorkspaceLoadError> ignored =
      load_workspace(fixture("workspace_plain"), Language::JavaScript, std::vector<std::string>{"legacy"});
  ASSERT_TRUE(ignored.ok()) << ignored.error().display();
  EXPECT_FALSE(has_block_named(ignored->roots, "old")) << dump(ignored->roots);
  EXPECT_TRUE(has_block_named(ignored->roots, "cart"));
}

TEST(LoadWorkspace, ConfigurationIgnorePathsAndDeclaredDependencies) {
  Result<LoadedWorkspace, WorkspaceLoadError> loaded = load_workspace(fixture("workspace_config"), std::nullopt, std::nullopt);
  ASSERT_TRUE(loaded.ok()) << loaded.error().display();
  ASSERT_TRUE(loaded->config.has_value());
  EXPECT_FALSE(has_block_named(loaded->roots, "old")) << dump(loaded->roots);
  // One declaration names a block that does not exist and is refused; the
  // other becomes a reference of shop::cart.
  ASSERT_EQ(1u, loaded->declared_not_added.size()) << dump(loaded->roots);
  EXPECT_EQ(std::vector<std::string>{"nowhere"}, loaded->declared_not_added[0].declaration.from);
  const BuildingBlock* cart = find_block_named(loaded->roots, "cart");
  ASSERT_NE(nullptr, cart) << dump(loaded->roots);
  ASSERT_EQ(1u, cart->references.size()) << dump(loaded->roots);
  // cart.ts imports nothing, so its one reference is the declared one.
  EXPECT_EQ("shop", cart->references[0].target);
}

TEST(LoadWorkspace, Failures) {
  Result<LoadedWorkspace, WorkspaceLoadError> bad = load_workspace(fixture("workspace_bad_config"), std::nullopt, std::nullopt);
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(WorkspaceLoadError::Kind::ConfigLoad, bad.error().kind());
  EXPECT_TRUE(bad.error().display().starts_with("Failed to load configuration: ")) << bad.error().display();

  // A given language that is nowhere in the workspace, and no language at all.
  const std::filesystem::path plain = fixture("workspace_plain");
  Result<LoadedWorkspace, WorkspaceLoadError> go = load_workspace(plain, Language::Go, std::nullopt);
  ASSERT_FALSE(go.ok());
  EXPECT_EQ("Failed to scan workspace: No supported language detected in workspace: " + plain.string(),
            go.error().display());
  const std::filesystem::path empty = fixture("workspace_plain") / "src" / "legacy";
  Result<std::vector<BuildingBlock>, WorkspaceLoadError> none = scan_workspace(empty, std::nullopt, std::nullopt);
  ASSERT_FALSE(none.ok());
  EXPECT_EQ("Failed to scan workspace: No supported language detected in workspace: " + empty.string(),
            none.error().display());
}

// Rust is detected at the root, but while its scanner is not built its scan
// fails and the mixed-language scan goes on with JavaScript alone.
TEST(ScanWorkspace, MixedWorkspaceWithTheBuiltInFinders) {
  Result<std::vector<BuildingBlock>, WorkspaceLoadError> roots =
      scan_workspace(fixture("scan_mixed"), std::nullopt, std::nullopt);
  ASSERT_TRUE(roots.ok()) << roots.error().display();
  EXPECT_TRUE(has_block_named(roots.value(), "helper")) << dump(roots.value());
  std::string tree = dump(roots.value());
  EXPECT_NE(std::string::npos, tree.find("[web")) << tree;
  // The nested scan drops references that leave the workspace (react-dom).
  EXPECT_EQ(std::string::npos, tree.find("react-dom")) << tree;
}

}  // namespace
}  // namespace velkor::operations
