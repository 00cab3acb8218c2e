/*
 * Pins the exact Markdown of the layer suggestion at two levels. The render tests pass hand-built
 * units and edges through infer_layers_from_graph and compare what render_suggested_layers makes
 * of the outcome with a full expected text. The report tests run suggest_layers_report on
 * workspace folders and compare the same kind of text, or look for a few phrases in it. Since
 * whole strings are compared, a change in wording, row order, arrows or blank lines shows up here
 * and has to be made in the expected texts too.
 */
#include "operations/architecture_reports.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/architecture/tests/arch_trees.h"

namespace velkor::operations {
namespace {

// The records these operations hand back.
using namespace velkor::architecture;

using testing::fixture;

// Closing section of the expected texts that hold layers; the "Not enough structure" answer ends
// without it. It is a char array, so an expected text must start as a std::string before this can
// be added with +. The leading newline gives the blank line after the last list row.
constexpr const char kApply[] =
    "\n## Apply\n\n"
    "The `--format json` output contains ready-to-use `layers` and `rules` for `velkor.json` (apply via "
    "`write-config` or accept in the desktop app). Derived from the actual dependency graph, this layering "
    "validates without violations.\n";

// Folds a failed load into the returned text, so callers can compare one string: a failure then
// appears as a mismatch that shows the load error, and no caller has to test ok() first.
std::string report_of(const std::string& dir) {
  auto report = suggest_layers_report(dir, std::nullopt, std::nullopt);
  if (!report.ok()) return "load error: " + report.error().display();
  return report->text;
}

// Edges run from importer to imported. utils imports nothing and lands in Core, core-lib imports
// only utils and sits one step higher, and api and cli, which nobody imports, go to Apps. The fan
// numbers count edges: utils is reached from cli and core-lib, hence fan-in 2. The edge cli to
// utils jumps over Layer 1 and is what produces the rule Apps → Core.
TEST(RenderSuggestedLayers, ThePackageExampleWithLineCounts) {
  std::vector<InferenceUnit> units = {
      {120, "api", {"api"}, false}, {80, "cli", {"cli"}, false},
      {900, "core-lib", {"core-lib"}, false}, {300, "utils", {"utils"}, false}};
  // The last argument is 0 here and 1 in the next test, whose expected text carries the warning
  // about layers that are already declared.
  InferenceOutcome outcome = infer_layers_from_graph(
      units, {{"api", "core-lib"}, {"cli", "core-lib"}, {"cli", "utils"}, {"core-lib", "utils"}}, "package", 0);
  EXPECT_EQ(render_suggested_layers(outcome),
            std::string("# Suggested layers\n\n"
                        "## Layers (top → bottom)\n\n"
                        "- **Apps**\n"
                        "  - api (fan-in 0, fan-out 1, 120 LOC)\n"
                        "  - cli (fan-in 0, fan-out 2, 80 LOC)\n"
                        "- **Layer 1**\n"
                        "  - core-lib (fan-in 2, fan-out 1, 900 LOC)\n"
                        "- **Core**\n"
                        "  - utils (fan-in 2, fan-out 0, 300 LOC)\n"
                        "\n## Implied rules (observed dependencies only)\n\n"
                        "- Apps → Layer 1\n"
                        "- Apps → Core\n"
                        "- Layer 1 → Core\n") +
                kApply);
}

// a, b and c import each other in a ring, so they cannot be put one above the other and share
// Apps; their edges then give the rule Apps → Apps. The units are passed as c, a, b, but the rows
// come out as a, b, c. With no line count in a unit, the LOC part of its row is left out, not
// printed as zero.
TEST(RenderSuggestedLayers, WarningCyclesAndRowsWithoutLineCounts) {
  std::vector<InferenceUnit> units = {{std::nullopt, "c", {"c"}, false}, {std::nullopt, "a", {"a"}, false},
                                      {std::nullopt, "b", {"b"}, false}, {std::nullopt, "z", {"z"}, false}};
  InferenceOutcome outcome =
      infer_layers_from_graph(units, {{"a", "b"}, {"b", "c"}, {"c", "a"}, {"a", "z"}}, "package", 1);
  // A rule without a description stays out of the list; a path without an
  // evidence row is listed bare.
  LayerSuggestion& s = std::get<LayerSuggestion>(outcome);
  // s refers into outcome, so these edits reach the renderer. They are made by hand after the
  // inference to give the renderer a rule and a path that the graph above did not yield.
  s.rules.push_back(DependencyRule{});
  // The last layer is the bottom one, so the added path is expected under Core after z, with its
  // segments joined by "::".
  s.layers.back().workspace_paths.push_back({"extra", "path"});
  EXPECT_EQ(render_suggested_layers(outcome),
            std::string("# Suggested layers\n\n"
                        "Warning: the config already declares layers — applying this suggestion replaces them.\n\n"
                        "## Layers (top → bottom)\n\n"
                        "- **Apps**\n"
                        "  - a (fan-in 1, fan-out 2)\n"
                        "  - b (fan-in 1, fan-out 1)\n"
                        "  - c (fan-in 1, fan-out 1)\n"
                        "- **Core**\n"
                        "  - z (fan-in 1, fan-out 0)\n"
                        "  - extra::path\n"
                        "\n## Implied rules (observed dependencies only)\n\n"
                        "- Apps → Apps\n"
                        "- Apps → Core\n"
                        "\n## Cycles sharing a layer\n\n"
                        "- a ↔ b ↔ c — mutually dependent, placed in one layer. Unsnarvel first (`check-circles`).\n") +
                kApply);
}

// Runs the whole way from folder to text, so the LOC numbers come from the fixture's source files,
// and editing a fixture can change the expected rows.
TEST(SuggestLayersReport, FixtureWorkspaces) {
  struct Case {
    const char* fixture;
    std::string want;
  };
  // arch_layered has the same shape as the hand-built package example but gets one rule line more,
  // for dependencies inside core-lib. In arch_cyclic a and b import each other and both import c,
  // so each has fan-out 2 and c has fan-in 2; only the pair shares a layer, and c stays below it.
  const Case cases[] = {
      {"arch_layered",
       std::string("# Suggested layers\n\n"
                   "## Layers (top → bottom)\n\n"
                   "- **Apps**\n"
                   "  - api (fan-in 0, fan-out 1, 2 LOC)\n"
                   "  - cli (fan-in 0, fan-out 2, 3 LOC)\n"
                   "- **Layer 1**\n"
                   "  - core-lib (fan-in 2, fan-out 1, 4 LOC)\n"
                   "- **Core**\n"
                   "  - utils (fan-in 2, fan-out 0, 1 LOC)\n"
                   "\n## Implied rules (observed dependencies only)\n\n"
                   "- Apps → Layer 1\n"
                   "- Apps → Core\n"
                   "- Layer 1 → Core\n"
                   "- core-lib internal dependencies allowed\n") +
           kApply},
      // The only import is of an outside library: nothing to layer.
      {"arch_flat",
       "# Suggested layers\n\n"
       "Not enough structure to suggest layers: no cross-package dependencies found — there is no structure to "
       "layer yet\n"},
      {"arch_cyclic",
       std::string("# Suggested layers\n\n"
                   "## Layers (top → bottom)\n\n"
                   "- **Apps**\n"
                   "  - a (fan-in 1, fan-out 2, 3 LOC)\n"
                   "  - b (fan-in 1, fan-out 2, 3 LOC)\n"
                   "- **Core**\n"
                   "  - c (fan-in 2, fan-out 0, 1 LOC)\n"
                   "\n## Implied rules (observed dependencies only)\n\n"
                   "- Apps → Apps\n"
                   "- Apps → Core\n"
                   "\n## Cycles sharing a layer\n\n"
                   "- a ↔ b — mutually dependent, placed in one layer. Unsnarvel first (`check-circles`).\n") +
           kApply},
      // Top-level layers in velkor.json: the warning.
      {"arch_configured",
       std::string("# Suggested layers\n\n"
                   "Warning: the config already declares layers — applying this suggestion replaces them.\n\n"
                   "## Layers (top → bottom)\n\n"
                   "- **Apps**\n"
                   "  - web (fan-in 0, fan-out 1, 2 LOC)\n"
                   "- **Layer 1**\n"
                   "  - shop (fan-in 1, fan-out 1, 8 LOC)\n"
                   "- **Core**\n"
                   "  - db (fan-in 1, fan-out 0, 1 LOC)\n"
                   "\n## Implied rules (observed dependencies only)\n\n"
                   "- Apps → Layer 1\n"
                   "- Layer 1 → Core\n"
                   "- shop internal dependencies allowed\n") +
           kApply},
  };
  // The fixture name is streamed into the message because the rows share one assertion; a mismatch
  // does not stop the loop, so the later rows are still compared.
  for (const Case& c : cases) EXPECT_EQ(report_of(fixture(c.fixture)), c.want) << c.fixture;
}

// The counterpart of arch_configured: there the layers stand at the top level of velkor.json and
// raise the warning, while here they stand in a workspace section and must not.
TEST(SuggestLayersReport, LayersOnlyUnderWorkspacesRaiseNoWarning) {
  const std::filesystem::path dir = std::filesystem::path(::testing::TempDir()) / "arch_suggest_workspaces_only";
  // A run that was cut short can leave this folder behind, and copying over existing files without
  // an overwrite option is an error.
  std::filesystem::remove_all(dir);
  // Works on a copy so that the configuration written next does not end up in the shared fixture.
  std::filesystem::copy(fixture("arch_layered"), dir, std::filesystem::copy_options::recursive);
  // The stream is a temporary, destroyed at the end of this statement; that flushes and closes the
  // file before report_of reads it.
  std::ofstream(dir / "velkor.json") << R"({"workspaces": {"javascript": {"layers": [{"name": "x"}]}}})";
  const std::string text = report_of(dir.string());
  EXPECT_EQ(text.find("Warning"), std::string::npos) << text;
  // A load error or a "Not enough structure" answer would lack the warning as well; finding the
  // Apps layer proves that a suggestion was really rendered.
  EXPECT_NE(text.find("- **Apps**"), std::string::npos) << text;
  std::filesystem::remove_all(dir);
}

// The folder does not exist, and the failure must be reported as a scan error, not as an empty
// suggestion.
TEST(SuggestLayersReport, MissingWorkspaceFailsWithTheLoadError) {
  auto report = suggest_layers_report(fixture("arch_no_such_workspace"), std::nullopt, std::nullopt);
  ASSERT_FALSE(report.ok());
  EXPECT_EQ(report.error().kind(), WorkspaceLoadError::Kind::Scan);
}

}  // namespace
}  // namespace velkor::operations
