#include "core/cycles/symbol_moves.h"

#include <map>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace velkor::cycles {
namespace {

using ::testing::IsEmpty;

SnarvelEdge e(const char* from, const char* to) { return {from, to, {}}; }

// Members a, b, c, d (under p); loops a -> b -> a, a -> c -> a and b -> c -> d -> b.
CircularDependency snarvel() {
  CircularDependency s;
  s.members = {"p::a", "p::b", "p::c", "p::d"};
  s.loops = {{e("p::a", "p::b"), e("p::b", "p::a")},
             {e("p::a", "p::c"), e("p::c", "p::a")},
             {e("p::b", "p::c"), e("p::c", "p::d"), e("p::d", "p::b")}};
  return s;
}

// The rule check's evidence records, as the report passes them.
struct Evidence {
  std::string from, to, statement;
};

std::vector<SymbolMove> moves(const std::vector<Evidence>& evidence) { return collect_symbol_moves(snarvel(), evidence); }

TEST(CollectSymbolMoves, WhichSymbolsMove) {
  struct Case {
    const char* name;
    std::vector<Evidence> evidence;
    std::vector<SymbolMove> want;
  };
  const Case cases[] = {
      {"one importer, edge carries more", {{"p::a::f", "p::b::g", "X"}, {"p::a", "p::b::g", "Y"}}, {}},
      {"two importers, no loop broken",
       {{"p::a", "p::d::k", "K"}, {"p::c::z", "p::d::k", "K"}, {"p::a", "p::d::k", "L"}, {"p::c", "p::d::k", "*"}},
       {{"K", "p::d::k", {"p::a", "p::c"}, 0}}},
      {"sole carrier of a loop edge", {{"p::b::y", "p::a::m", "M"}}, {{"M", "p::a::m", {"p::b"}, 1}}},
      {"a star import keeps the edge shared", {{"p::b::y", "p::a::m", "M"}, {"p::b", "p::a::m", "*"}}, {}},
      {"default never moves", {{"p::b::y", "p::a::m", "default"}, {"p::c", "p::a::m", "default"}}, {}},
      {"same member or no member is ignored", {{"p::a::x", "p::a::y", "S"}, {"q::z", "p::a", "S"}, {"p::ab", "p::b", "S"}}, {}},
      {"importer counted once", {{"p::b", "p::a::m", "M"}, {"p::b::q", "p::a::m", "M"}}, {{"M", "p::a::m", {"p::b"}, 1}}},
      {"same name in two modules",
       {{"p::a", "p::c::m", "N"}, {"p::a", "p::b::m", "N"}},
       {{"N", "p::b::m", {"p::a"}, 1}, {"N", "p::c::m", {"p::a"}, 1}}},
      {"ranked by loops, then importers, then module and symbol",
       {{"p::b", "p::c::s", "T"}, {"p::c", "p::d::t", "U"}, {"p::d", "p::b::u", "U2"}, {"p::a", "p::c::s", "T"}},
       {{"T", "p::c::s", {"p::a", "p::b"}, 2}, {"U2", "p::b::u", {"p::d"}, 1}, {"U", "p::d::t", {"p::c"}, 1}}},
      {"an empty symbol groups too", {{"p::a", "p::d", ""}, {"p::b", "p::d", ""}}, {{"", "p::d", {"p::a", "p::b"}, 0}}},
      {"ties in byte order: a prefix first, high bytes last, past the first eight bytes",
       {{"p::a", "p::d::module_\xc3\xa9", "S"}, {"p::b", "p::d::module_\xc3\xa9", "S"},
        {"p::a", "p::d::module_b", "S"}, {"p::b", "p::d::module_b", "S"},
        {"p::a", "p::d::module_ab", "S"}, {"p::b", "p::d::module_ab", "S"},
        {"p::a", "p::d::module_a", "Sym\xff"}, {"p::b", "p::d::module_a", "Sym\xff"},
        {"p::a", "p::d::module_a", "Sym_longer_1"}, {"p::b", "p::d::module_a", "Sym_longer_1"},
        {"p::a", "p::d::module_a", "Sym_longer"}, {"p::b", "p::d::module_a", "Sym_longer"}},
       {{"Sym_longer", "p::d::module_a", {"p::a", "p::b"}, 0},
        {"Sym_longer_1", "p::d::module_a", {"p::a", "p::b"}, 0},
        {"Sym\xff", "p::d::module_a", {"p::a", "p::b"}, 0},
        {"S", "p::d::module_ab", {"p::a", "p::b"}, 0},
        {"S", "p::d::module_b", {"p::a", "p::b"}, 0},
        {"S", "p::d::module_\xc3\xa9", {"p::a", "p::b"}, 0}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(moves(c.evidence), c.want) << c.name;
    std::vector<SymbolRecord> records;
    for (const Evidence& r : c.evidence) records.push_back({r.from, r.to, r.statement});
    records.push_back({"elsewhere::x", "p::a", "Z"});  // outside every member
    EXPECT_EQ(collect_symbol_moves(snarvel(), SymbolIndex(records)), c.want) << c.name << " (indexed)";
  }
}

// The prefixes of a path the plain way: the text before each "::" (found
// at every position, so ":::" holds two), shortest first, then the path.
std::vector<std::string> plain_prefixes(std::string_view path) {
  std::vector<std::string> out;
  for (std::size_t i = path.find("::"); i != std::string_view::npos; i = path.find("::", i + 1)) {
    out.emplace_back(path.substr(0, i));
  }
  out.emplace_back(path);
  return out;
}

// Paths met before or after the paths they extend, with colons beside a
// "::", leading ones and the empty path: every path (and every prefix)
// gets its prefix list, and each prefix lists the records below it.
TEST(SymbolIndex, ListsThePrefixesOfEveryPathAndTheRecordsBelowThem) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> records;  // (from, to)
  };
  const Case cases[] = {
      {"extension after its parent", {{"p::a", "p::a::b"}, {"p::a::b::c", "q"}, {"p::a::b::c", "p::a::d"}}},
      {"extension before its parent", {{"p::a::b", "p"}, {"p::a", "p::a::b::c::d"}}},
      {"colons beside the cut", {{"p::b:::x", "p::b::"}, {"p::b:", "p:::"}, {"a:::b::c", "a:"}, {"a:", "a:::y"}}},
      {"leading and empty", {{"::x", ":::"}, {"", "::"}, {"::x::y", "x"}}},
      {"importer back again", {{"p::a", "q::b"}, {"q::b", "p::a"}, {"p::a", "p::a::z"}}},
      {"a prefix's runs apart, its other children's together",
       {{"p::a", "x"}, {"p::a", "y"}, {"p::b", "x"}, {"q", "x"}, {"p::a::c", "x"}, {"p", "x"}}},
  };
  for (const Case& c : cases) {
    std::vector<SymbolRecord> records;
    for (const auto& [from, to] : c.records) records.push_back({from, to, "S"});
    const SymbolIndex index(records);
    std::vector<std::vector<std::uint32_t>> below(index.path_count());
    for (std::uint32_t r = 0; r < records.size(); ++r) {
      for (std::string_view path : {records[r].from, records[r].to}) {
        const std::uint32_t id = index.path_id(path);
        ASSERT_NE(id, UINT32_MAX) << c.name << ": " << path;
        std::vector<std::string> texts;
        for (std::uint32_t prefix : index.prefixes(id)) texts.emplace_back(index.path(prefix));
        EXPECT_EQ(texts, plain_prefixes(path)) << c.name << ": " << path;
      }
      for (std::uint32_t prefix : index.prefixes(index.from_id(r))) below[prefix].push_back(r);
    }
    for (std::uint32_t id = 0; id < index.path_count(); ++id) {
      const std::span<const std::uint32_t> got = index.records_below(id);
      EXPECT_EQ(std::vector<std::uint32_t>(got.begin(), got.end()), below[id]) << c.name << ": " << index.path(id);
    }
  }
}

// Symbols of every length around eight bytes, a zero byte inside, and
// more of them than a first table holds: equal texts share a number, the
// numbers go as the texts first come.
TEST(SymbolIndex, NumbersSymbolsAsTheyFirstCome) {
  std::vector<std::string> texts = {"",         "a",         "ab",     std::string("a\0", 2), "abcdefg", "abcdefgh",
                                    "abcdefgi", "abcdefghi", "*",      "default",             "defaulT", "abcdefghij"};
  for (int k = 0; k < 40; ++k) texts.push_back((k % 2 == 0 ? "s" : "a-much-longer-symbol-") + std::to_string(k));
  std::vector<std::string> order;  // every text three times, spread out
  for (int round = 0; round < 3; ++round) {
    for (std::size_t t = 0; t < texts.size(); ++t) order.push_back(texts[(t * 7 + round) % texts.size()]);
  }
  std::vector<SymbolRecord> records;
  for (const std::string& symbol : order) records.push_back({"p::a", "p::b", symbol});
  const SymbolIndex index(records);
  std::map<std::string, std::uint32_t> first;
  for (const std::string& symbol : order) first.emplace(symbol, static_cast<std::uint32_t>(first.size()));
  ASSERT_EQ(index.symbol_count(), first.size());
  for (std::uint32_t r = 0; r < records.size(); ++r) {
    EXPECT_EQ(index.symbol_id(r), first.at(order[r])) << r;
    EXPECT_EQ(index.symbol(index.symbol_id(r)), order[r]) << r;
    EXPECT_EQ(index.names_no_symbol(index.symbol_id(r)), order[r] == "*" || order[r] == "default") << r;
  }
}

// Records asked for a chunk at a time, with runs of one importer that
// cross from one chunk into the next, some only one record long: every
// record keeps its own paths and symbol, and each path lists the records
// below it, whichever way the index is handed them.
TEST(SymbolIndex, ReadsRecordsAChunkAtATime) {
  std::vector<std::string> paths;
  for (int k = 0; k < 60; ++k) paths.push_back("q::" + std::to_string(k % 7) + "::m" + std::to_string(k));
  std::vector<std::string> symbols = {"A", "B", "*"};
  std::vector<SymbolRecord> records;
  for (std::size_t run = 0; records.size() < 9000; ++run) {
    const std::string& from = paths[run * 13 % paths.size()];
    for (std::size_t k = 0; k < 1 + run % 5; ++k) {
      records.push_back({from, paths[(run + k * 7) % paths.size()], symbols[(run + k) % symbols.size()]});
    }
  }
  const SymbolIndex given(records.size(), [&](std::size_t i) { return records[i]; });
  const SymbolIndex listed(records);
  for (const SymbolIndex* index : {&given, &listed}) {
    ASSERT_EQ(index->record_count(), records.size());
    std::vector<std::vector<std::uint32_t>> below(index->path_count());
    for (std::uint32_t r = 0; r < records.size(); ++r) {
      ASSERT_EQ(index->path(index->from_id(r)), records[r].from) << r;
      ASSERT_EQ(index->path(index->to_id(r)), records[r].to) << r;
      ASSERT_EQ(index->symbol(index->symbol_id(r)), records[r].symbol) << r;
      for (std::uint32_t prefix : index->prefixes(index->from_id(r))) below[prefix].push_back(r);
    }
    for (std::uint32_t id = 0; id < index->path_count(); ++id) {
      const std::span<const std::uint32_t> got = index->records_below(id);
      EXPECT_EQ(std::vector<std::uint32_t>(got.begin(), got.end()), below[id]) << index->path(id);
    }
  }
}

TEST(CollectSymbolMoves, EmptyInputs) {
  EXPECT_THAT(moves({}), IsEmpty());
  std::vector<SymbolRecord> records = {{"p::a", "p::b", "X"}};
  EXPECT_THAT(collect_symbol_moves(CircularDependency{}, std::span<const SymbolRecord>(records)), IsEmpty());
}

}  // namespace
}  // namespace velkor::cycles
