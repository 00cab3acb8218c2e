#include "core/cycles/internal/graph_core.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace velkor::cycles::detail {
namespace {

// The positions of `texts` sorted by plain string comparison.
std::vector<std::uint32_t> sorted_positions(const std::vector<std::string>& texts) {
  std::vector<std::uint32_t> order(texts.size());
  for (std::uint32_t i = 0; i < texts.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) { return texts[a] < texts[b]; });
  return order;
}

TEST(ByteOrder, SortsLikeStringComparison) {
  struct Case {
    const char* name;
    std::vector<std::string> texts;
  };
  const Case cases[] = {
      {"empty list", {}},
      {"one text", {"p::a"}},
      // Every text starts with "pkg::mod": the keys read past it.
      {"shared prefix decides nothing",
       {"pkg::module::z", "pkg::module::a", "pkg::module", "pkg::modules", "pkg::module::a::b"}},
      {"one text is the shared prefix", {"big::d1", "big", "big::d0", "big::d0::s1"}},
      {"texts past sixteen bytes differ late",
       {"p::aaaaaaaaaaaaaaaaaaaaaaaa::z", "p::aaaaaaaaaaaaaaaaaaaaaaaa::b", "p::aaaaaaaaaaaaaaaaaaaaaaaa"}},
      {"bytes above 0x7f sort after ascii", {"p::\xc3\xa9", "p::z", "p::e"}},
      {"zero byte inside a text", {std::string("p::a\0b", 6), std::string("p::a"), std::string("p::a\0", 5)}},
      {"empty text", {"a", "", "b"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(byte_order(c.texts), sorted_positions(c.texts)) << c.name;
  }
}

TEST(ByteOrder, RandomPathsUnderOnePackage) {
  std::mt19937_64 rng(7);
  std::vector<std::string> texts;
  for (int i = 0; i < 2000; ++i) {
    std::string path = "package_with_a_long_name";
    for (std::uint64_t depth = rng() % 4; depth > 0; --depth) path += "::d" + std::to_string(rng() % 12);
    texts.push_back(path);
  }
  std::sort(texts.begin(), texts.end());
  texts.erase(std::unique(texts.begin(), texts.end()), texts.end());
  std::shuffle(texts.begin(), texts.end(), rng);
  EXPECT_EQ(byte_order(texts), sorted_positions(texts));
}

// Enough texts for the slot table to grow several times, then cleared and
// filled again: ids come in first-seen order and every text is found again.
TEST(PathInterner, IdsSurviveGrowthClearAndSort) {
  PathInterner interner;
  for (int round = 0; round < 2; ++round) {
    std::vector<std::string> texts;
    for (int i = 0; i < 20000; ++i) texts.push_back("p::m" + std::to_string((i * 7919 + round) % 20000));
    for (std::uint32_t i = 0; i < texts.size(); ++i) ASSERT_EQ(interner.intern(texts[i]), i) << texts[i];
    for (std::uint32_t i = 0; i < texts.size(); ++i) {
      ASSERT_EQ(interner.intern(texts[i]), i);
      ASSERT_EQ(interner.find(texts[i]), i);
      ASSERT_EQ(interner.text(i), texts[i]);
    }
    EXPECT_EQ(interner.find("p::m20000"), kNone);
    EXPECT_EQ(interner.size(), texts.size());

    const std::vector<std::uint32_t> rank = interner.sort();
    for (std::uint32_t i = 0; i < texts.size(); ++i) {
      ASSERT_EQ(interner.find(texts[i]), rank[i]);
      ASSERT_EQ(interner.text(rank[i]), texts[i]);
    }
    for (std::uint32_t id = 1; id < interner.size(); ++id) ASSERT_LT(interner.text(id - 1), interner.text(id));
    interner.clear();
    EXPECT_EQ(interner.size(), 0u);
    EXPECT_EQ(interner.find(texts[0]), kNone);
  }
}

// Rings with no edges between them, each through its nodes in a scrambled
// order, some of them beside nodes that are no nodes of the graph: each ring
// is one component with its nodes ascending, the rings in the order of their
// smallest node. Large rings whose nodes lie close together are read off
// their span, sparse ones are sorted.
TEST(StronglyConnected, RingsComeOutSortedWhateverTheirSpread) {
  struct Case {
    const char* name;
    std::uint32_t n;
    std::vector<std::vector<std::uint32_t>> rings;
    std::vector<std::uint32_t> not_nodes;
  };
  auto spaced = [](std::uint32_t first, std::uint32_t step, std::uint32_t count) {
    std::vector<std::uint32_t> ids;
    for (std::uint32_t i = 0; i < count; ++i) ids.push_back(first + i * step);
    return ids;
  };
  const Case cases[] = {
      {"small rings", 10, {{4, 1, 7}, {0, 9}}, {}},
      {"a dense ring beside a small one", 1300, {spaced(0, 2, 600), {1, 5, 3}}, {7, 9, 11}},
      {"a dense ring of every node", 700, {spaced(0, 1, 700)}, {}},
      {"a sparse ring", 20000, {spaced(5, 50, 300), {6, 8}}, {}},
      {"two large rings interleaved", 2000, {spaced(1, 2, 900), spaced(0, 2, 900)}, {1999}},
  };
  std::mt19937_64 rng(11);
  for (const Case& c : cases) {
    std::vector<std::vector<std::uint32_t>> succ(c.n);
    std::vector<std::vector<std::uint32_t>> want;
    for (std::vector<std::uint32_t> ring : c.rings) {
      std::shuffle(ring.begin(), ring.end(), rng);
      for (std::size_t i = 0; i < ring.size(); ++i) succ[ring[i]].push_back(ring[(i + 1) % ring.size()]);
      std::sort(ring.begin(), ring.end());
      want.push_back(ring);
    }
    std::sort(want.begin(), want.end());
    std::vector<char> is_node(c.n, 1);
    for (std::uint32_t v : c.not_nodes) {
      is_node[v] = 0;
      // Edges into a non-node count for nothing.
      succ[v == 0 ? 1 : v - 1].push_back(v);
    }
    Csr csr;
    csr.offsets.push_back(0);
    for (std::vector<std::uint32_t>& targets : succ) {
      std::sort(targets.begin(), targets.end());
      targets.erase(std::unique(targets.begin(), targets.end()), targets.end());
      csr.targets.insert(csr.targets.end(), targets.begin(), targets.end());
      csr.offsets.push_back(static_cast<std::uint32_t>(csr.targets.size()));
    }
    const Components components = strongly_connected(csr, is_node, 2);
    std::vector<std::vector<std::uint32_t>> got;
    for (std::size_t k = 0; k < components.size(); ++k) {
      got.emplace_back(components.of(k).begin(), components.of(k).end());
    }
    EXPECT_EQ(got, want) << c.name;
  }
}

}  // namespace
}  // namespace velkor::cycles::detail
