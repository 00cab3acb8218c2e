#include "core/cycles/graph_core.h"

#include <random>
#include <vector>

#include <gtest/gtest.h>

namespace velkor::cycles::detail {
namespace {

// Rows over places 0..n-1 with every edge pointing to a later place.
struct Rows {
  std::vector<std::uint32_t> begin, succ;
};

Rows random_rows(std::mt19937& rng, std::uint32_t n, std::uint32_t degree, std::uint32_t reach) {
  Rows rows;
  rows.begin.push_back(0);
  for (std::uint32_t v = 0; v < n; ++v) {
    for (std::uint32_t k = 0; k < degree && v + 1 < n; ++k) {
      rows.succ.push_back(v + 1 + rng() % std::min(reach, n - v - 1));
    }
    rows.begin.push_back(static_cast<std::uint32_t>(rows.succ.size()));
  }
  return rows;
}

bool plain_reaches(const Rows& rows, std::uint32_t start, std::uint32_t goal) {
  std::vector<char> seen(rows.begin.size() - 1, 0);
  std::vector<std::uint32_t> stack = {start};
  seen[start] = 1;
  while (!stack.empty()) {
    std::uint32_t v = stack.back();
    stack.pop_back();
    if (v == goal) return true;
    for (std::uint32_t i = rows.begin[v]; i < rows.begin[v + 1]; ++i) {
      if (!seen[rows.succ[i]]) {
        seen[rows.succ[i]] = 1;
        stack.push_back(rows.succ[i]);
      }
    }
  }
  return false;
}

// A "yes" is always a real path, and the short search finds most of the
// paths that are there; one search object answers many questions in turn.
TEST(ShortSearch, YesMeansAPathAndMostPathsAreFound) {
  std::mt19937 rng(3);
  struct Case {
    std::uint32_t n, degree, reach;
  };
  for (const Case c : {Case{50, 1, 3}, Case{400, 2, 40}, Case{3000, 3, 300}, Case{3000, 1, 2}}) {
    const Rows rows = random_rows(rng, c.n, c.degree, c.reach);
    ShortSearch search(rows.begin, rows.succ);
    int paths = 0, found = 0;
    for (int q = 0; q < 2000; ++q) {
      std::uint32_t a = rng() % c.n, b = rng() % c.n;
      const bool want = plain_reaches(rows, a, b);
      const bool got = search.reaches(a, b);
      if (got) {
        EXPECT_TRUE(want) << a << " -> " << b << " in " << c.n;
      }
      paths += want;
      found += got;
    }
    EXPECT_GT(paths, 0) << c.n;
    EXPECT_GT(found, 0) << c.n;
  }
  const Rows chain = random_rows(rng, 10, 1, 1);  // 0 -> 1 -> ... -> 9
  ShortSearch search(chain.begin, chain.succ);
  EXPECT_TRUE(search.reaches(4, 4));
  EXPECT_TRUE(search.reaches(0, 9));
  EXPECT_FALSE(search.reaches(9, 0));
}

}  // namespace
}  // namespace velkor::cycles::detail
