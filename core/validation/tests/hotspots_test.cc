/*
 * Ranks modules by how many others they import, how many import them, and how long they are, then
 * checks the printed section. collect_hotspots walks a block tree and fills three lists cut to a
 * limit; render_hotspots turns them into text, or into nothing when all three are empty. The
 * ordering and cutting rule is also tested alone through top_entries.
 */
#include "core/validation/hotspots.h"

#include <gtest/gtest.h>

namespace velkor::validation {
namespace {

DependencyReference ref(std::string target, std::optional<std::string> module, std::string symbol = "X") {
  return DependencyReference(std::move(target), std::move(module), std::move(symbol));
}

// A missing line count and a count of 0 are different inputs here, though neither may reach the
// list of largest files.
BuildingBlock block(std::string name, BuildingBlockKind kind, std::optional<std::uint64_t> lines,
                    std::vector<DependencyReference> refs = {}, std::vector<BuildingBlock> children = {}) {
  BuildingBlock b(name, name, kind, Language::Rust);
  b.lines_of_code = lines;
  b.references = std::move(refs);
  b.children = std::move(children);
  return b;
}

// One package app:
//   api (120 lines)       -> core three times, db, serde (external)
//   core (50 lines)       -> db, core itself
//   db (0 lines)
//   web (300 lines, has children)
//     page (80 lines)     -> api, core
//   tools (no line count)
std::vector<BuildingBlock> single_package() {
  using K = BuildingBlockKind;
  BuildingBlock app = block(
      "app", K::Package, std::nullopt, {},
      {block("api", K::Module, 120,
             {ref("app", "core", "A"), ref("app", "core", "B"), ref("app", "core", "C"), ref("app", "db"),
              ref("serde", std::nullopt, "Serialize")}),
       block("core", K::Module, 50, {ref("app", "db"), ref("app", "core")}), block("db", K::Module, 0),
       block("web", K::Module, 300, {}, {block("page", K::Module, 80, {ref("app", "api"), ref("app", "core")})}),
       block("tools", K::Module, std::nullopt)});
  // The language group adds no segment to any name and does not count as a package, so app is
  // still the single one.
  BuildingBlock root = BuildingBlock::group("Rust", K::Group, Language::Rust);
  root.children = {app};
  return {root};
}

TEST(CollectHotspots, SinglePackageNamesAreShownBelowThePackage) {
  const Hotspots hotspots = collect_hotspots(single_package(), 5);
  // Distinct workspace modules count, not imports: api names core three times, db once and the
  // external serde, which makes 2. The self-import of core is ignored, leaving db as its 1.
  EXPECT_EQ(hotspots.fan_out, (std::vector<HotspotEntry>{{"api", 2}, {"web::page", 2}, {"core", 1}}));
  // core is imported by api and web::page, db by api and core; equal counts fall back to name
  // order.
  EXPECT_EQ(hotspots.fan_in, (std::vector<HotspotEntry>{{"core", 2}, {"db", 2}, {"api", 1}}));
  // web has 300 lines but also children, so it is left out in favour of its page. db with 0 lines
  // and tools without a count drop out too.
  EXPECT_EQ(hotspots.largest_files, (std::vector<HotspotEntry>{{"api", 120}, {"web::page", 80}, {"core", 50}}));
  EXPECT_EQ(render_hotspots(hotspots),
            "\n"
            "## Hotspots\n"
            "- Most imports (fan-out): api (2), web::page (2), core (1)\n"
            "- Most imported (fan-in): core (2), db (2), api (1)\n"
            "- Largest files: api (120 LOC), web::page (80 LOC), core (50 LOC)\n");
}

// Six modules of package a import b::x; only five are listed, in name order
// among equal counts. With two packages the full paths stay.
TEST(CollectHotspots, TwoPackagesKeepFullPathsAndTheLimitCuts) {
  using K = BuildingBlockKind;
  BuildingBlock a = block("a", K::Package, std::nullopt);
  // The names are shuffled so that the expected order must come from sorting, not from the tree.
  for (const char* name : {"m6", "m2", "m5", "m1", "m4", "m3"}) {
    // b_ext merely starts like package b. It is external, so each module keeps a fan-out of 1.
    a.children.push_back(block(name, K::Module, std::nullopt, {ref("b", "x"), ref("b_ext", std::nullopt)}));
  }
  BuildingBlock b = block("b", K::Package, std::nullopt, {}, {block("x", K::Module, 10)});
  const Hotspots hotspots = collect_hotspots({a, b}, 5);
  EXPECT_EQ(hotspots.fan_out,
            (std::vector<HotspotEntry>{{"a::m1", 1}, {"a::m2", 1}, {"a::m3", 1}, {"a::m4", 1}, {"a::m5", 1}}));
  // All six importers count although m6 is cut from the list above: the limit shortens the
  // finished lists, not the counting.
  EXPECT_EQ(hotspots.fan_in, (std::vector<HotspotEntry>{{"b::x", 6}}));
  EXPECT_EQ(render_hotspots(hotspots),
            "\n"
            "## Hotspots\n"
            "- Most imports (fan-out): a::m1 (1), a::m2 (1), a::m3 (1), a::m4 (1), a::m5 (1)\n"
            "- Most imported (fan-in): b::x (6)\n"
            "- Largest files: b::x (10 LOC)\n");
}

TEST(RenderHotspots, NothingToShowIsNoSection) {
  using K = BuildingBlockKind;
  // An external import and a file of 0 lines both count for nothing, which leaves all three lists
  // empty.
  const std::vector<BuildingBlock> roots = {
      block("app", K::Package, std::nullopt, {ref("serde", std::nullopt)}, {block("main", K::Module, 0)})};
  const Hotspots hotspots = collect_hotspots(roots, 5);
  EXPECT_EQ(hotspots, Hotspots{});
  // Not even the leading blank line or the heading may remain.
  EXPECT_EQ(render_hotspots(hotspots), "");
}

TEST(TopEntries, DropsZerosOrdersAndCuts) {
  const std::vector<HotspotEntry> entries = {{"b", 3}, {"zero", 0}, {"a", 3}, {"Zeta", 1}, {"c", 7}, {"d", 1}};
  // zero is dropped, then c (7), a and b (3 each, by name) and Zeta (1) fill the four places. Zeta
  // beats d on the tie because upper-case letters have smaller byte values.
  EXPECT_EQ(top_entries(entries, 4), (std::vector<HotspotEntry>{{"c", 7}, {"a", 3}, {"b", 3}, {"Zeta", 1}}));
  EXPECT_TRUE(top_entries({{"x", 0}}, 5).empty());
}

}  // namespace
}  // namespace velkor::validation
