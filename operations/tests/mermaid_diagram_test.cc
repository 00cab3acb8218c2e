#include "operations/mermaid_diagram.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

namespace velkor::operations {
namespace {

namespace fs = std::filesystem;

// Four npm packages: web (layer ui) imports core and db, core (domain)
// imports db and text-utils, db (data) imports core back. The rules allow
// ui -> domain, domain -> data and domain -> text-utils, so web -> db and
// db -> core break them, and core <-> db is a loop.
WorkspaceQuery shop_query() { return {fs::path(VELKOR_FIXTURES) / "diagram_shop", std::nullopt, std::nullopt}; }

TEST(RunMermaidDiagram, WholeWorkspaceWithLayersCycleAndViolations) {
  auto text = run_mermaid_diagram(shop_query(), {}, 0);
  ASSERT_TRUE(text.ok()) << text.error().display();
  // core -> db lies on the loop and is allowed: orange. db -> core lies on
  // it too but breaks a rule: red only. web -> db breaks a rule.
  EXPECT_EQ(*text,
            "```mermaid\n"
            "flowchart LR\n"
            "  subgraph L0[\"ui\"]\n"
            "    n0[\"web\"]\n"
            "  end\n"
            "  subgraph L1[\"domain\"]\n"
            "    n1[\"core\"]\n"
            "  end\n"
            "  subgraph L2[\"data\"]\n"
            "    n2[\"db\"]\n"
            "  end\n"
            "  n3[\"text-utils\"]\n"
            "  n0 --> n1\n"
            "  n0 --> n2\n"
            "  n1 --> n2\n"
            "  n1 --> n3\n"
            "  n2 --> n1\n"
            "  linkStyle 2 stroke:#f57c00,stroke-width:2px\n"
            "  linkStyle 1,4 stroke:#d32f2f,stroke-width:2px\n"
            "```\n"
            "\n"
            "Boxes: layers. Orange: part of a circular dependency. Red: breaks a dependency rule.\n");
}

TEST(RunMermaidDiagram, NamesAsModulePathsAndFilePaths) {
  auto text = run_mermaid_diagram(shop_query(), {"text_utils", "packages/db/src/repo.ts", "web"}, 1);
  ASSERT_TRUE(text.ok()) << text.error().display();
  // text_utils finds the package text-utils and opens it one level; the
  // file path names db::repo.
  EXPECT_EQ(*text,
            "```mermaid\n"
            "flowchart LR\n"
            "  subgraph L0[\"data\"]\n"
            "    n1[\"db::repo\"]\n"
            "  end\n"
            "  subgraph L1[\"ui\"]\n"
            "    n2[\"web::main\"]\n"
            "  end\n"
            "  n0[\"text-utils::slug\"]\n"
            "  n2 --> n1\n"
            "  linkStyle 0 stroke:#d32f2f,stroke-width:2px\n"
            "```\n"
            "\n"
            "Boxes: layers. Red: breaks a dependency rule.\n");
}

TEST(RunMermaidDiagram, Failures) {
  auto unknown = run_mermaid_diagram(shop_query(), {"core", "billing"}, 0);
  ASSERT_FALSE(unknown.ok());
  EXPECT_EQ(unknown.error().display(),
            "No scanned block named billing. Use `pkg::module` names as `architecture` lists them.");

  auto missing_file = run_mermaid_diagram(shop_query(), {"packages/none/x.ts"}, 0);
  ASSERT_FALSE(missing_file.ok());

  WorkspaceQuery nowhere{fs::path(VELKOR_FIXTURES) / "diagram_shop" / "no-such-dir", std::nullopt, std::nullopt};
  auto load = run_mermaid_diagram(nowhere, {}, 0);
  ASSERT_FALSE(load.ok());
  EXPECT_THAT(load.error().display(), ::testing::StartsWith("Failed to scan workspace: "));
}

}  // namespace
}  // namespace velkor::operations
