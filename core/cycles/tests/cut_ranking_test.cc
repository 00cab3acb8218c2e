#include "core/cycles/cut_ranking.h"

#include <algorithm>
#include <map>
#include <random>
#include <set>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace velkor::cycles {
namespace {

LocationList refs(int count) {
  std::vector<SourceLocation> out;
  for (int i = 0; i < count; ++i) {
    std::string file = "f";
    file += std::to_string(i);
    out.push_back({file, "import", static_cast<std::uint64_t>(i + 1)});
  }
  return LocationList(std::move(out));
}

SnarvelEdge e(std::string from, std::string to, int count = 1) { return {std::move(from), std::move(to), refs(count)}; }

// A simple loop through 2 .. 1 + `spread` of `names` in random order, each
// edge with count() references.
template <typename Count>
std::vector<SnarvelEdge> random_loop(std::vector<std::string> names, std::size_t spread, std::mt19937& rng,
                                     Count count) {
  std::shuffle(names.begin(), names.end(), rng);
  names.resize(2 + rng() % spread);
  std::vector<SnarvelEdge> loop;
  for (std::size_t i = 0; i < names.size(); ++i) loop.push_back(e(names[i], names[(i + 1) % names.size()], count()));
  return loop;
}

struct Cut {
  std::string from, to;
  std::uint64_t loops_broken, reference_count;
  bool breaks_rule;
  bool operator==(const Cut&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Cut& c) {
  return os << c.from << "->" << c.to << " loops " << c.loops_broken << " refs " << c.reference_count
            << (c.breaks_rule ? " rule" : "");
}

std::vector<Cut> cuts_of(const CircularDependency& snarvel) {
  std::vector<Cut> out;
  for (const CutSuggestion& s : rank_snarvel_cuts(snarvel)) {
    EXPECT_EQ(s.references.size(), s.reference_count);
    out.push_back({s.from, s.to, s.loops_broken, s.reference_count, s.breaks_rule});
  }
  return out;
}

TEST(RankSnarvelCuts, WorkedTriangle) {
  CircularDependency s;
  s.members = {"a", "b", "c"};
  s.loops = {{e("a", "b", 2), e("b", "c"), e("c", "a")}};
  s.representative_edges = s.loops[0];
  EXPECT_EQ(cuts_of(s), (std::vector<Cut>{{"c", "a", 1, 1, false}}));
}

TEST(RankSnarvelCuts, RuleBreakingEdgesLead) {
  CircularDependency s;
  s.members = {"a", "b", "c"};
  s.loops = {{e("a", "b"), e("b", "a")}, {e("b", "c"), e("c", "b")}, {e("a", "c", 3), e("c", "b"), e("b", "a")}};
  s.rule_breaking_edges = {{"a", "c"}};
  std::vector<Cut> cuts = cuts_of(s);
  ASSERT_FALSE(cuts.empty());
  EXPECT_EQ(cuts[0], (Cut{"a", "c", 1, 3, true}));  // first, although it breaks only one loop
  for (std::size_t i = 1; i < cuts.size(); ++i) EXPECT_FALSE(cuts[i].breaks_rule);
  std::uint64_t total = 0;
  for (const Cut& c : cuts) total += c.loops_broken;
  EXPECT_LE(total, s.loops.size());
}

TEST(RankSnarvelCuts, AllEdgesBreakingRules) {
  CircularDependency s;
  s.members = {"a", "b"};
  s.loops = {{e("a", "b", 2), e("b", "a", 1)}};
  s.rule_breaking_edges = {{"a", "b"}, {"b", "a"}};
  // Both break the one loop; fewer references first; the second breaks nothing left.
  EXPECT_EQ(cuts_of(s), (std::vector<Cut>{{"b", "a", 1, 1, true}, {"a", "b", 0, 2, true}}));
}

TEST(RankSnarvelCuts, EdgeWithoutReferencesRanksBeforeOneReference) {
  CircularDependency s;
  s.members = {"a", "b"};
  s.loops = {{e("a", "b", 1), e("b", "a", 0)}};
  s.rule_breaking_edges = {{"a", "b"}, {"b", "a"}};
  EXPECT_EQ(cuts_of(s), (std::vector<Cut>{{"b", "a", 1, 0, true}, {"a", "b", 0, 1, true}}));
}

TEST(RankSnarvelCuts, DeepEdgesBringUncoveredMemberPairs) {
  CircularDependency s;
  s.members = {"p::a", "p::ab", "p::b"};
  s.loops = {{e("p::a", "p::b"), e("p::b", "p::a")}};
  auto deep = [](const char* from, const char* to, int count) { return DeepCycleEdge{from, to, refs(count), {}}; };
  s.deep_edges = {
      deep("p::a::x", "p::a::y", 1),  // same member: nothing
      deep("p::abc", "p::b", 1),      // p::abc lies under no member
      deep("p::a::x", "p::b::z", 5),  // the direct pair p::a -> p::b: nothing
      deep("p::b::z", "p::ab", 2),    // new pair p::b -> p::ab
      deep("p::b", "p::ab::q", 1),    // the same pair again: references follow
      deep("p::ab", "p::a", 4),       // new pair p::ab -> p::a
  };
  // With the lifted pairs p::ab -> p::a (4) and p::b -> p::ab (3) the order is
  // p::b, p::ab, p::a and the cut is p::a -> p::b; the loop alone would give
  // b -> a. The deep edge onto the direct pair adds none of its 5 references.
  EXPECT_EQ(cuts_of(s), (std::vector<Cut>{{"p::a", "p::b", 1, 1, false}}));
}

TEST(RankSnarvelCuts, NothingToCut) {
  EXPECT_TRUE(rank_snarvel_cuts(CircularDependency{}).empty());
}

// The ranking word for word, recomputing every weight and every path test
// from scratch; the indexed ranking must agree with it.
std::vector<Cut> plain_ranking(const CircularDependency& s) {
  using P = std::pair<std::string, std::string>;
  std::set<P> rules(s.rule_breaking_edges.begin(), s.rule_breaking_edges.end());
  std::map<P, std::vector<SourceLocation>> cut;
  for (const auto& loop : s.loops)
    for (const SnarvelEdge& edge : loop) cut.try_emplace({edge.from, edge.to}, edge.references.items());
  for (const SnarvelEdge& edge : s.representative_edges) cut.try_emplace({edge.from, edge.to}, edge.references.items());
  std::set<P> direct;
  for (const auto& [k, v] : cut) direct.insert(k);
  auto lift = [&](const std::string& path) -> std::optional<std::string> {
    for (const std::string& m : s.members) {
      if (path == m || (path.size() >= m.size() + 2 && path.starts_with(m) && path.substr(m.size(), 2) == "::")) return m;
    }
    return std::nullopt;
  };
  for (const DeepCycleEdge& d : s.deep_edges) {
    auto f = lift(d.from), t = lift(d.to);
    if (!f || !t || *f == *t || direct.count({*f, *t})) continue;
    auto& list = cut[{*f, *t}];
    list.insert(list.end(), d.references.begin(), d.references.end());
  }
  struct W {
    std::string from, to;
    std::uint64_t weight;
  };
  std::vector<W> weighted;
  for (const auto& [k, v] : cut)
    if (!rules.count(k)) weighted.push_back({k.first, k.second, std::max<std::uint64_t>(v.size(), 1)});
  std::set<std::string> remaining;
  for (const W& w : weighted) remaining.insert({w.from, w.to});
  std::vector<std::string> front, back;
  while (!remaining.empty()) {
    std::map<std::string, std::pair<std::uint64_t, std::uint64_t>> weights;
    for (const std::string& n : remaining) weights[n] = {0, 0};
    for (const W& w : weighted) {
      if (remaining.count(w.from) && remaining.count(w.to)) {
        weights[w.from].first += w.weight;
        weights[w.to].second += w.weight;
      }
    }
    std::optional<std::string> pick;
    for (auto& [n, io] : weights)
      if (!pick && io.first == 0) {
        pick = n;
        back.push_back(n);
      }
    for (auto& [n, io] : weights)
      if (!pick && io.second == 0) {
        pick = n;
        front.push_back(n);
      }
    if (!pick) {
      std::int64_t best = INT64_MIN;
      for (auto& [n, io] : weights) {
        std::int64_t d = static_cast<std::int64_t>(io.first) - static_cast<std::int64_t>(io.second);
        if (d > best) {
          best = d;
          pick = n;
        }
      }
      front.push_back(*pick);
    }
    remaining.erase(*pick);
  }
  front.insert(front.end(), back.rbegin(), back.rend());
  std::map<std::string, std::size_t> pos;
  for (std::size_t i = 0; i < front.size(); ++i) pos[front[i]] = i;
  std::vector<P> forward;
  std::vector<W> backward;
  for (const W& w : weighted) {
    if (pos[w.from] < pos[w.to]) forward.push_back({w.from, w.to});
    else backward.push_back(w);
  }
  std::stable_sort(backward.begin(), backward.end(), [](const W& a, const W& b) { return a.weight > b.weight; });
  auto reach = [&](const std::string& start, const std::string& target) {
    std::set<std::string> seen;
    std::vector<std::string> stack = {start};
    while (!stack.empty()) {
      std::string n = stack.back();
      stack.pop_back();
      if (n == target) return true;
      if (!seen.insert(n).second) continue;
      for (const P& p : forward)
        if (p.first == n) stack.push_back(p.second);
    }
    return false;
  };
  std::vector<P> candidates;
  for (const auto& [k, v] : cut)
    if (rules.count(k)) candidates.push_back(k);
  for (const W& w : backward) {
    if (reach(w.to, w.from)) candidates.push_back({w.from, w.to});
    else forward.push_back({w.from, w.to});
  }
  std::vector<const std::vector<SnarvelEdge>*> open;
  for (const auto& loop : s.loops) open.push_back(&loop);
  auto contains = [](const std::vector<SnarvelEdge>* loop, const P& p) {
    return std::any_of(loop->begin(), loop->end(), [&](const SnarvelEdge& x) { return x.from == p.first && x.to == p.second; });
  };
  std::vector<Cut> out;
  while (!candidates.empty()) {
    auto key = [&](const P& p) {
      std::uint64_t n = std::count_if(open.begin(), open.end(), [&](auto* l) { return contains(l, p); });
      return std::make_tuple(!rules.count(p), ~n, cut[p].size(), p.first, p.second);
    };
    auto best = std::min_element(candidates.begin(), candidates.end(), [&](const P& a, const P& b) { return key(a) < key(b); });
    P p = *best;
    candidates.erase(best);
    std::uint64_t broken = std::count_if(open.begin(), open.end(), [&](auto* l) { return contains(l, p); });
    std::erase_if(open, [&](auto* l) { return contains(l, p); });
    out.push_back({p.first, p.second, broken, cut[p].size(), rules.count(p) != 0});
  }
  return out;
}

TEST(RankSnarvelCuts, AgreesWithThePlainRankingOnRandomSnarvels) {
  std::mt19937 rng(11);
  const std::vector<std::string> names = {"m::a", "m::b", "m::c", "m::d", "m::e", "m::f",
                                          "m::g", "m::h", "m::i", "m::j", "m::k", "m::l"};
  for (int round = 0; round < 1000; ++round) {
    CircularDependency s;
    std::size_t n = 3 + rng() % 10;
    s.members.assign(names.begin(), names.begin() + n);
    // Random simple loops over the members.
    int loop_count = 1 + static_cast<int>(rng() % 16);
    for (int l = 0; l < loop_count; ++l) {
      s.loops.push_back(random_loop(s.members, n - 1, rng, [&] { return static_cast<int>(rng() % 3); }));
    }
    s.representative_edges = s.loops[0];
    int deep = static_cast<int>(rng() % 30);
    for (int d = 0; d < deep; ++d) {
      std::string from = s.members[rng() % n] + (rng() % 2 ? "::x" : "");
      std::string to = s.members[rng() % n] + (rng() % 2 ? "::y" : "");
      s.deep_edges.push_back({from, to, refs(static_cast<int>(rng() % 4)), {}});
    }
    std::set<EdgePair> rules;
    for (const auto& loop : s.loops)
      for (const SnarvelEdge& edge : loop)
        if (rng() % 6 == 0) rules.insert({edge.from, edge.to});
    s.rule_breaking_edges.assign(rules.begin(), rules.end());
    EXPECT_EQ(cuts_of(s), plain_ranking(s)) << "round " << round;
  }
}

// Names a loop brings beyond the members sort among them; a deep path below
// such a name lifts to no member.
TEST(RankSnarvelCuts, LoopNamesBeyondTheMembersLiftNothing) {
  std::mt19937 rng(3);
  for (int round = 0; round < 100; ++round) {
    CircularDependency s;
    s.members = {"m::b", "m::c", "m::d"};
    const std::vector<std::string> ends = {"m::a", "m::b", "m::c", "m::d", "m::e"};
    for (int l = 0; l < 1 + static_cast<int>(rng() % 4); ++l) {
      s.loops.push_back(random_loop(ends, 4, rng, [] { return 1; }));
    }
    s.representative_edges = s.loops[0];
    for (int d = 0; d < static_cast<int>(rng() % 10); ++d) {
      s.deep_edges.push_back({ends[rng() % ends.size()] + "::x", ends[rng() % ends.size()], refs(1 + static_cast<int>(rng() % 2)), {}});
    }
    EXPECT_EQ(cuts_of(s), plain_ranking(s)) << "round " << round;
  }
}

// The greedy order keeps the nodes between sinks and sources by weight in
// one bit set per weight while the weights span few values, and in a heap
// when some edges carry hundreds of references; the candidates on no loop
// are likewise counted into buckets by reference count or sorted. Both
// ways must order alike.
TEST(RankSnarvelCuts, AgreesWithThePlainRankingWithFewAndWideWeights) {
  struct Case {
    const char* what;
    std::vector<int> counts;  // reference counts the edges draw from
  };
  const std::vector<Case> cases = {
      {"few weights", {0, 1, 2, 3}},
      {"wide weights", {0, 1, 2, 700, 1500}},
      {"one heavy edge among light ones", {1, 1, 1, 1, 1, 1, 1, 1, 1, 2000}},
  };
  const std::vector<std::string> names = {"m::a", "m::b", "m::c", "m::d", "m::e", "m::f", "m::g", "m::h"};
  for (const Case& c : cases) {
    std::mt19937 rng(17);
    for (int round = 0; round < 150; ++round) {
      CircularDependency s;
      const std::size_t n = 3 + rng() % 6;
      s.members.assign(names.begin(), names.begin() + static_cast<std::ptrdiff_t>(n));
      auto count = [&] { return c.counts[rng() % c.counts.size()]; };
      for (int l = 0; l < 1 + static_cast<int>(rng() % 8); ++l) {
        s.loops.push_back(random_loop(s.members, n - 1, rng, count));
      }
      s.representative_edges = s.loops[0];
      for (int d = 0; d < static_cast<int>(rng() % 12); ++d) {
        s.deep_edges.push_back({s.members[rng() % n] + "::x", s.members[rng() % n], refs(count()), {}});
      }
      std::sort(s.deep_edges.begin(), s.deep_edges.end(),
                [](const DeepCycleEdge& a, const DeepCycleEdge& b) { return std::tie(a.from, a.to) < std::tie(b.from, b.to); });
      EXPECT_EQ(cuts_of(s), plain_ranking(s)) << c.what << ", round " << round;
    }
  }
}

// The analysis names deep edges by entries of one path table per package,
// which the lifting indexes by entry; names made one by one take the other
// way. Both must rank alike, references included, with table entries no
// deep edge names, paths below no member and members that prefix others.
TEST(RankSnarvelCuts, TableNamedDeepEdgesRankLikeSeparateNames) {
  std::mt19937 rng(7);
  const std::vector<std::string> members = {"m::a", "m::ab", "m::b", "m::c", "m::d", "m::e"};
  std::vector<std::string> paths = {"m", "m::zz", "m::zz::q", "n::a"};
  for (const std::string& m : members) {
    paths.push_back(m);
    paths.push_back(m + "::x");
    paths.push_back(m + "::x::y");
  }
  std::sort(paths.begin(), paths.end());
  auto table = std::make_shared<const std::vector<std::string>>(paths);
  for (int round = 0; round < 300; ++round) {
    CircularDependency s;
    const std::size_t n = 3 + rng() % 4;
    s.members.assign(members.begin(), members.begin() + static_cast<std::ptrdiff_t>(n));
    for (int l = 0; l < 1 + static_cast<int>(rng() % 4); ++l) {
      std::vector<SnarvelEdge> loop;
      for (std::size_t i = 0; i < 3; ++i) loop.push_back(e(s.members[(l + i) % n], s.members[(l + i + 1) % n], 1));
      s.loops.push_back(loop);
    }
    s.representative_edges = s.loops[0];
    CircularDependency named = s;
    for (int d = 0; d < static_cast<int>(rng() % 40); ++d) {
      const std::size_t from = rng() % paths.size(), to = rng() % paths.size();
      const LocationList references = refs(static_cast<int>(rng() % 3));
      s.deep_edges.push_back({paths[from], paths[to], references, {}});
      named.deep_edges.push_back({PathName(table, from), PathName(table, to), references, {}});
    }
    auto by_path = [](const DeepCycleEdge& a, const DeepCycleEdge& b) { return std::tie(a.from, a.to) < std::tie(b.from, b.to); };
    std::stable_sort(s.deep_edges.begin(), s.deep_edges.end(), by_path);
    std::stable_sort(named.deep_edges.begin(), named.deep_edges.end(), by_path);
    EXPECT_EQ(rank_snarvel_cuts(named), rank_snarvel_cuts(s)) << "round " << round;
    EXPECT_EQ(cuts_of(named), plain_ranking(named)) << "round " << round;
  }
}

}  // namespace
}  // namespace velkor::cycles

namespace velkor::cycles {
namespace {

// Large enough that the backward edges' sources spread over several words of
// the reachability masks and the growing graph reorders often.
TEST(RankSnarvelCuts, AgreesWithThePlainRankingOnLargerSnarvels) {
  std::mt19937 rng(23);
  for (int round = 0; round < 6; ++round) {
    CircularDependency s;
    const std::size_t n = 120 + rng() % 60;
    for (std::size_t i = 0; i < n; ++i) {
      std::string name = "m::n";
      name += std::to_string(1000 + i);
      s.members.push_back(name);
    }
    for (int l = 0; l < 50; ++l) {
      s.loops.push_back(random_loop(s.members, 6, rng, [] { return 1; }));
    }
    s.representative_edges = s.loops[0];
    for (int d = 0; d < 700; ++d) {
      std::string from = s.members[rng() % n] + "::x";
      std::string to = s.members[rng() % n];
      s.deep_edges.push_back({from, to, refs(static_cast<int>(rng() % 3)), {}});
    }
    EXPECT_EQ(cuts_of(s), plain_ranking(s)) << "round " << round;
  }
}

}  // namespace
}  // namespace velkor::cycles

namespace velkor::cycles {
namespace {

// The same steps as plain_ranking, with the lookups indexed so that a
// snarvel of thousands of members stays quick: the node order still
// recomputes every weight in every pass, and every path test still walks the
// forward edges afresh.
std::vector<Cut> indexed_plain_ranking(const CircularDependency& s) {
  using P = std::pair<std::string, std::string>;
  std::set<P> rules(s.rule_breaking_edges.begin(), s.rule_breaking_edges.end());
  std::map<P, std::vector<SourceLocation>> cut;
  for (const auto& loop : s.loops)
    for (const SnarvelEdge& edge : loop) cut.try_emplace({edge.from, edge.to}, edge.references.items());
  for (const SnarvelEdge& edge : s.representative_edges) cut.try_emplace({edge.from, edge.to}, edge.references.items());
  std::set<P> direct;
  for (const auto& [k, v] : cut) direct.insert(k);
  std::set<std::string> members(s.members.begin(), s.members.end());
  auto lift = [&](const std::string& path) -> std::optional<std::string> {
    for (std::size_t i = path.find("::"); i != std::string::npos; i = path.find("::", i + 1)) {
      if (members.count(path.substr(0, i))) return path.substr(0, i);
    }
    if (members.count(path)) return path;
    return std::nullopt;
  };
  for (const DeepCycleEdge& d : s.deep_edges) {
    auto f = lift(d.from), t = lift(d.to);
    if (!f || !t || *f == *t || direct.count({*f, *t})) continue;
    auto& list = cut[{*f, *t}];
    list.insert(list.end(), d.references.begin(), d.references.end());
  }
  // Nodes numbered in name order.
  std::set<std::string> node_set;
  for (const auto& [k, v] : cut)
    if (!rules.count(k)) node_set.insert({k.first, k.second});
  std::vector<std::string> nodes(node_set.begin(), node_set.end());
  auto id = [&](const std::string& n) { return std::lower_bound(nodes.begin(), nodes.end(), n) - nodes.begin(); };
  struct W {
    std::size_t from, to;
    std::uint64_t weight;
  };
  std::vector<W> weighted;
  for (const auto& [k, v] : cut)
    if (!rules.count(k)) weighted.push_back({static_cast<std::size_t>(id(k.first)), static_cast<std::size_t>(id(k.second)), std::max<std::uint64_t>(v.size(), 1)});
  const std::size_t n = nodes.size();
  std::vector<char> remaining(n, 1);
  std::vector<std::size_t> front, back;
  for (std::size_t left = n; left > 0; --left) {
    std::vector<std::uint64_t> out(n, 0), in(n, 0);
    for (const W& w : weighted) {
      if (remaining[w.from] && remaining[w.to]) {
        out[w.from] += w.weight;
        in[w.to] += w.weight;
      }
    }
    std::optional<std::size_t> pick;
    for (std::size_t v = 0; v < n && !pick; ++v)
      if (remaining[v] && out[v] == 0) back.push_back(*(pick = v));
    for (std::size_t v = 0; v < n && !pick; ++v)
      if (remaining[v] && in[v] == 0) front.push_back(*(pick = v));
    if (!pick) {
      std::int64_t best = INT64_MIN;
      for (std::size_t v = 0; v < n; ++v) {
        std::int64_t d = static_cast<std::int64_t>(out[v]) - static_cast<std::int64_t>(in[v]);
        if (remaining[v] && d > best) {
          best = d;
          pick = v;
        }
      }
      front.push_back(*pick);
    }
    remaining[*pick] = 0;
  }
  front.insert(front.end(), back.rbegin(), back.rend());
  std::vector<std::size_t> pos(n);
  for (std::size_t i = 0; i < n; ++i) pos[front[i]] = i;
  std::vector<std::vector<std::size_t>> forward(n);
  std::vector<W> backward;
  for (const W& w : weighted) {
    if (pos[w.from] < pos[w.to]) forward[w.from].push_back(w.to);
    else backward.push_back(w);
  }
  std::stable_sort(backward.begin(), backward.end(), [](const W& a, const W& b) { return a.weight > b.weight; });
  auto reach = [&](std::size_t start, std::size_t target) {
    std::vector<char> seen(n, 0);
    std::vector<std::size_t> stack = {start};
    while (!stack.empty()) {
      std::size_t v = stack.back();
      stack.pop_back();
      if (v == target) return true;
      if (seen[v]) continue;
      seen[v] = 1;
      for (std::size_t w : forward[v]) stack.push_back(w);
    }
    return false;
  };
  std::vector<P> candidates;
  for (const auto& [k, v] : cut)
    if (rules.count(k)) candidates.push_back(k);
  for (const W& w : backward) {
    if (reach(w.to, w.from)) candidates.push_back({nodes[w.from], nodes[w.to]});
    else forward[w.from].push_back(w.to);
  }
  // Ranking: the loops here are few, so the plain scan serves.
  std::vector<const std::vector<SnarvelEdge>*> open;
  for (const auto& loop : s.loops) open.push_back(&loop);
  auto contains = [](const std::vector<SnarvelEdge>* loop, const P& p) {
    return std::any_of(loop->begin(), loop->end(), [&](const SnarvelEdge& x) { return x.from == p.first && x.to == p.second; });
  };
  std::vector<Cut> out;
  while (!candidates.empty()) {
    auto key = [&](const P& p) {
      std::uint64_t k = std::count_if(open.begin(), open.end(), [&](auto* l) { return contains(l, p); });
      return std::make_tuple(!rules.count(p), ~k, cut[p].size(), p.first, p.second);
    };
    auto best = std::min_element(candidates.begin(), candidates.end(), [&](const P& a, const P& b) { return key(a) < key(b); });
    P p = *best;
    candidates.erase(best);
    std::uint64_t broken = std::count_if(open.begin(), open.end(), [&](auto* l) { return contains(l, p); });
    std::erase_if(open, [&](auto* l) { return contains(l, p); });
    out.push_back({p.first, p.second, broken, cut[p].size(), rules.count(p) != 0});
  }
  return out;
}

// A snarvel of `n` members over a path-like layout: mostly short hops
// forward with some long jumps back, so many backward edges find their
// reverse path only as others join.
CircularDependency sparse_snarvel(std::mt19937& rng, std::size_t n, int deep_count) {
  CircularDependency s;
  for (std::size_t i = 0; i < n; ++i) s.members.push_back("m::n" + std::to_string(10000 + i));
  for (int l = 0; l < 20; ++l) {
    std::vector<SnarvelEdge> loop;
    std::size_t start = rng() % (n - 3);
    for (std::size_t i = 0; i < 3; ++i) loop.push_back(e(s.members[start + i], s.members[start + (i + 1) % 3], 1));
    s.loops.push_back(loop);
  }
  s.representative_edges = s.loops[0];
  for (int d = 0; d < deep_count; ++d) {
    std::size_t from = rng() % n;
    std::size_t to = rng() % 4 == 0 ? rng() % n : (from + 1 + rng() % 8) % n;
    s.deep_edges.push_back({s.members[from] + "::x", s.members[to], refs(static_cast<int>(rng() % 3)), {}});
  }
  std::sort(s.deep_edges.begin(), s.deep_edges.end(),
            [](const DeepCycleEdge& a, const DeepCycleEdge& b) { return std::tie(a.from, a.to) < std::tie(b.from, b.to); });
  return s;
}

// Thousands of backward edges that the forward edges alone do not settle,
// so the trimming runs through many groups and the graph is reordered
// between them.
TEST(RankSnarvelCuts, AgreesWithThePlainRankingOnLargeSparseSnarvels) {
  std::mt19937 rng(5);
  for (int round = 0; round < 2; ++round) {
    CircularDependency s = sparse_snarvel(rng, 4000, 14000);
    EXPECT_EQ(cuts_of(s), indexed_plain_ranking(s)) << "round " << round;
  }
}

// More open backward edges than one group of the trimming holds (2048), so
// the later groups see the edges that joined in the earlier ones.
TEST(RankSnarvelCuts, AgreesWithThePlainRankingAcrossTrimmingGroups) {
  std::mt19937 rng(11);
  CircularDependency s = sparse_snarvel(rng, 6000, 24000);
  EXPECT_EQ(cuts_of(s), indexed_plain_ranking(s));
}

// Thousands of members in pairs that depend on each other: the few
// landmark places of the trimming see only some pairs, so the sweeps over
// the forward edges alone get more than one chunk of 2048 `from` nodes, the
// partial chunk first. The light edges across pairs give a node's mask bits
// beyond its pair, so a bit in the wrong place shows.
TEST(RankSnarvelCuts, AgreesWithThePlainRankingOverManyPairs) {
  std::mt19937 rng(7);
  constexpr std::size_t kPairs = 2200;
  CircularDependency s;
  for (std::size_t i = 0; i < 2 * kPairs; ++i) s.members.push_back("m::n" + std::to_string(10000 + i));
  s.loops = {{e(s.members[0], s.members[1]), e(s.members[1], s.members[0])}};
  s.representative_edges = s.loops[0];
  for (std::size_t i = 0; i < 2 * kPairs; ++i) {
    s.deep_edges.push_back({s.members[i] + "::x", s.members[i ^ 1], refs(1 + static_cast<int>(rng() % 3)), {}});
    // A light edge on to a later pair: no new loop, but reach across pairs.
    const std::size_t later = (i | 1) + 1 + rng() % 6;
    if (later < 2 * kPairs) s.deep_edges.push_back({s.members[i] + "::y", s.members[later], refs(1), {}});
  }
  EXPECT_EQ(cuts_of(s), indexed_plain_ranking(s));
}

// Independent copies of a sparse snarvel, each under its own prefix, make one
// snarvel of more than 32k places, whose trimming room is taken in huge
// pages where the system has them: every copy gets the cuts it gets alone
// (the node order and the trimming keep to each copy), only interleaved.
TEST(RankSnarvelCuts, IndependentCopiesCutAsTheyDoAlone) {
  constexpr int kCopies = 9;
  CircularDependency whole;
  std::vector<Cut> alone;
  for (int c = 0; c < kCopies; ++c) {
    std::mt19937 rng(100 + c);
    CircularDependency copy = sparse_snarvel(rng, 4000, 14000);
    const std::string prefix = "c" + std::to_string(c) + "::";
    for (Cut cut : cuts_of(copy)) {
      cut.from = prefix + cut.from;
      cut.to = prefix + cut.to;
      alone.push_back(cut);
    }
    for (const std::string& member : copy.members) whole.members.push_back(prefix + member);
    for (const auto& loop : copy.loops) {
      std::vector<SnarvelEdge>& into = whole.loops.emplace_back();
      for (const SnarvelEdge& edge : loop) into.push_back({prefix + edge.from, prefix + edge.to, edge.references});
    }
    for (const DeepCycleEdge& deep : copy.deep_edges) {
      whole.deep_edges.push_back({prefix + deep.from.str(), prefix + deep.to.str(), deep.references, {}});
    }
  }
  whole.representative_edges = whole.loops[0];
  std::vector<Cut> cuts = cuts_of(whole);
  auto by_pair = [](const Cut& a, const Cut& b) { return std::tie(a.from, a.to) < std::tie(b.from, b.to); };
  std::sort(cuts.begin(), cuts.end(), by_pair);
  std::sort(alone.begin(), alone.end(), by_pair);
  EXPECT_EQ(cuts, alone);
}

}  // namespace
}  // namespace velkor::cycles
