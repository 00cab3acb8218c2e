/*
 * Compares the production symbol move collector with a simple reference implementation on
 * generated cycles. Each round builds members, loops and import records, computes the expected
 * moves with ordered maps, and requires an identical list, order included. The small rounds call
 * the collector with the raw records, with an index over them, and with an index widened by
 * unrelated paths. The last test uses one large cycle and only the index.
 */
#include <algorithm>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/cycles/symbol_moves.h"

namespace velkor::cycles {
namespace {

// The moves computed the plain way: ordered maps of texts, every entry
// checked against every pair and every loop.
std::vector<SymbolMove> plain_moves(const CircularDependency& s, const std::vector<SymbolRecord>& records) {
  if (records.empty() || s.members.empty()) return {};
  // Maps a path to the first listed member that equals it or is followed in it by "::". With
  // members in byte order, p::a is tried before p::a::x, so the shorter one wins. p::ab does not
  // belong to p::a.
  auto lift = [&](std::string_view path) -> std::optional<std::string> {
    for (const std::string& m : s.members) {
      if (path == m || (path.size() >= m.size() + 2 && path.starts_with(m) && path.substr(m.size(), 2) == "::")) return m;
    }
    return std::nullopt;
  };
  using Item = std::pair<std::string, std::string>;  // (module, symbol)
  std::map<std::pair<std::string, std::string>, std::set<Item>> pair_symbols;
  std::map<Item, std::set<std::string>> importers;
  for (const SymbolRecord& r : records) {
    auto f = lift(r.from), t = lift(r.to);
    // Records that leave the members, or stay inside one of them, cannot carry an edge of the
    // cycle.
    if (!f || !t || *f == *t) continue;
    // The item keeps the record's own target path, not the member it was lifted to.
    Item item{std::string(r.to), std::string(r.symbol)};
    pair_symbols[{*f, *t}].insert(item);
    // "*" and "default" are never moves themselves, but they were already added to the pair above.
    // If a -> b carries A and "*", moving A alone does not remove that edge.
    if (r.symbol == "*" || r.symbol == "default") continue;
    importers[item].insert(*f);
  }
  std::vector<SymbolMove> out;
  for (const auto& [item, members] : importers) {
    // The member pairs that carry nothing but this item, whose edges would vanish with the move.
    std::set<std::pair<std::string, std::string>> sole;
    for (const auto& [pair, items] : pair_symbols) {
      if (items.size() == 1 && *items.begin() == item) sole.insert(pair);
    }
    std::uint64_t count = 0;
    for (const auto& loop : s.loops) {
      // A loop counts once, however many of its edges would vanish.
      if (std::any_of(loop.begin(), loop.end(), [&](const SnarvelEdge& e) { return sole.count({e.from, e.to}) != 0; })) ++count;
    }
    // A move is worth listing if at least two members import the symbol or at least one loop
    // breaks.
    if (members.size() < 2 && count == 0) continue;
    out.push_back({item.second, item.first, std::vector<std::string>(members.begin(), members.end()), count});
  }
  // Ties keep the (module, symbol) order of the map, which is why the sort must be stable.
  std::stable_sort(out.begin(), out.end(), [](const SymbolMove& a, const SymbolMove& b) {
    if (a.loops_broken != b.loops_broken) return a.loops_broken > b.loops_broken;
    return a.importers.size() > b.importers.size();
  });
  return out;
}

// Random snarvels over nested members (so lifting picks the shortest
// member prefix), records from and to paths at, below, beside and outside
// the members, with a few symbols, "*" and "default" among them.
TEST(CollectSymbolMoves, AgreesWithThePlainMovesOnRandomSnarvels) {
  // The fixed seed and plain remainders, in place of library distributions, give the same rounds
  // on every platform.
  std::mt19937 rng(7);
  const std::vector<std::string> paths = {"p",       "p::a",    "p::a::x", "p::a::y", "p::ab",   "p::b",
                                          "p::b::x", "p::b:::x", "p::c",    "p::c::z", "p::d",    "q::a",
                                          "p::e",    "p::e::w", "p::e::w::v", ""};
  const std::vector<std::string> symbols = {"A", "B", "C", "*", "default", ""};
  std::vector<std::string> outside;
  for (int k = 0; k < 60; ++k) outside.push_back("r::m" + std::to_string(k));
  for (int round = 0; round < 800; ++round) {
    CircularDependency s;
    std::set<std::string> members;
    // Two to seven members, drawn from entries 1 to 14 of the paths. "p" and the empty path are
    // therefore never members, though records may use them.
    const int member_count = 2 + static_cast<int>(rng() % 6);
    while (static_cast<int>(members.size()) < member_count) members.insert(paths[1 + rng() % (paths.size() - 2)]);
    s.members.assign(members.begin(), members.end());
    const int loop_count = static_cast<int>(rng() % 5);
    for (int l = 0; l < loop_count; ++l) {
      std::vector<SnarvelEdge> loop;
      const int length = 2 + static_cast<int>(rng() % 3);
      for (int i = 0; i < length; ++i) {
        // Ends are drawn independently, so a loop may hold self edges or edges that do not
        // connect. The counting looks at single edges only.
        loop.push_back({s.members[rng() % s.members.size()], s.members[rng() % s.members.size()], {}});
      }
      s.loops.push_back(std::move(loop));
    }
    std::vector<std::string> texts;  // the records' own texts, kept alive
    const int record_count = static_cast<int>(rng() % 40);
    // The records refer to these strings, so the vector must not reallocate while it is filled.
    // Three texts per record is exactly what the loop adds.
    texts.reserve(record_count * 3);
    std::vector<SymbolRecord> records;
    for (int r = 0; r < record_count; ++r) {
      texts.push_back(paths[rng() % paths.size()]);
      texts.push_back(paths[rng() % paths.size()]);
      texts.push_back(symbols[rng() % symbols.size()]);
      records.push_back({texts[texts.size() - 3], texts[texts.size() - 2], texts[texts.size() - 1]});
    }
    std::vector<SymbolMove> expected = plain_moves(s, records);
    EXPECT_EQ(collect_symbol_moves(s, std::span<const SymbolRecord>(records)), expected) << "round " << round;
    SymbolIndex index(records);
    EXPECT_EQ(collect_symbol_moves(s, index), expected) << "round " << round;
    // Many more paths than members, all outside them: the same moves.
    std::vector<SymbolRecord> wider = records;
    // Neither end of these 60 records lifts to a member, so they must not change the result even
    // though they use the symbol A.
    for (const std::string& path : outside) wider.push_back({path, outside[0], "A"});
    EXPECT_EQ(collect_symbol_moves(s, SymbolIndex(wider)), expected) << "round " << round << " (wider)";
  }
}

// One wide snarvel with thousands of (symbol, importer) pairs, past the
// size where the importers are no longer sorted the plain way.
TEST(CollectSymbolMoves, AgreesWithThePlainMovesOnAWideSnarvel) {
  std::mt19937 rng(11);
  CircularDependency s;
  // Starting at 100 keeps the numbers at three digits, so list order and byte order agree from
  // w::m100 to w::m179.
  for (int m = 0; m < 80; ++m) s.members.push_back("w::m" + std::to_string(100 + m));
  for (int l = 0; l < 6; ++l) {
    std::vector<SnarvelEdge> loop;
    const std::size_t start = rng() % s.members.size();
    const int length = 2 + static_cast<int>(rng() % 5);
    for (int i = 0; i < length; ++i) {
      // A run of neighbouring members that wraps at the end of the list: start 78 and length 3
      // give 78 -> 79 -> 0 -> 1, and the edge added after the run leads from 1 back to 78.
      loop.push_back({s.members[(start + i) % s.members.size()], s.members[(start + i + 1) % s.members.size()], {}});
    }
    loop.push_back({loop.back().to, loop.front().from, {}});
    s.loops.push_back(std::move(loop));
  }
  std::vector<std::string> texts;
  texts.reserve(9000 * 3);
  std::vector<SymbolRecord> records;
  auto path = [&] {
    const std::string& member = s.members[rng() % s.members.size()];
    // About half the paths are members themselves, a quarter lie below one, and a quarter fall
    // outside and make their record irrelevant.
    switch (rng() % 4) {
      case 0: return member + "::x";
      case 1: return std::string("v::z");
      default: return member;
    }
  };
  for (int r = 0; r < 9000; ++r) {
    texts.push_back(path());
    texts.push_back(path());
    // Values 0 to 39 name symbols and 40 stands for "*", so about one record in 41 is a wildcard.
    const unsigned symbol = rng() % 41;
    texts.push_back(symbol == 40 ? "*" : "S" + std::to_string(symbol));
    records.push_back({texts[texts.size() - 3], texts[texts.size() - 2], texts[texts.size() - 1]});
  }
  const std::vector<SymbolMove> expected = plain_moves(s, records);
  EXPECT_EQ(collect_symbol_moves(s, SymbolIndex(records)), expected);
}

}  // namespace
}  // namespace velkor::cycles
