#include "core/cycles/graph_core.h"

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

}  // namespace
}  // namespace velkor::cycles::detail
