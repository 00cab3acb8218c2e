// Benchmarks of the cycle analysis on generated workspaces.
//
// A workspace of E module edges holds one big package whose modules form
// one strongly connected cluster over three directory levels (half of the
// edges), and many small packages with a three-module ring each (the other
// half), linked by package references into loops of 100 packages.
//
//   cmake -S . -B build/bench -DCMAKE_BUILD_TYPE=Release -DVELKOR_BUILD_BENCHMARKS=ON
//   cmake --build build/bench --target velkor_cycles_bench
//   build/bench/core/cycles/velkor_cycles_bench

#include <sys/resource.h>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <fstream>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "core/cycles/circular_dependencies.h"
#include "core/cycles/cut_ranking.h"
#include "core/cycles/cycle_check.h"
#include "core/cycles/priority.h"
#include "core/cycles/rule_breaking.h"
#include "core/cycles/symbol_moves.h"

namespace {

using velkor::BuildingBlock;
using velkor::BuildingBlockKind;
using velkor::DependencyReference;
using velkor::Language;
using velkor::SourceLocation;

std::string num(const char* prefix, std::uint64_t n) {
  std::string s = prefix;
  s += std::to_string(n);
  return s;
}

BuildingBlock block(std::string name, BuildingBlockKind kind) {
  std::string path = name;
  return BuildingBlock(std::move(name), std::move(path), kind, Language::JavaScript);
}

void add_ref(BuildingBlock& from, const std::string& package, std::string module_path, std::uint64_t line,
             std::mt19937_64& rng) {
  std::string symbol = num("Sym", rng() % 64);
  DependencyReference ref(package, std::move(module_path), symbol);
  ref.location = SourceLocation{from.path, "import { " + symbol + " } from './module'", line};
  from.references.push_back(std::move(ref));
}

struct Workspace {
  std::vector<BuildingBlock> roots;
  std::vector<std::string> evidence_from, evidence_to, evidence_symbol;  // the records the report passes on
};

Workspace make_workspace(std::uint64_t edges) {
  std::mt19937_64 rng(42);
  BuildingBlock root = BuildingBlock::group("javascript", BuildingBlockKind::Group, Language::JavaScript);

  // The big package: big::d<i>::s<j>::m<k>, 10 modules per folder, 10
  // folders per directory; a ring through all modules plus four more edges
  // each, three of them inside the module's own directory.
  const std::uint64_t modules = std::max<std::uint64_t>(edges / 2 / 5, 100);
  const std::uint64_t dirs = modules / 100;
  BuildingBlock big = block("big", BuildingBlockKind::Package);
  auto module_path = [](std::uint64_t m) {
    return num("d", m / 100) + "::" + num("s", m / 10 % 10) + "::" + num("m", m % 10);
  };
  for (std::uint64_t d = 0; d < dirs; ++d) {
    BuildingBlock& dir = big.children.emplace_back(block(num("d", d), BuildingBlockKind::Module));
    for (std::uint64_t s = 0; s < 10; ++s) {
      BuildingBlock& sub = dir.children.emplace_back(block(num("s", s), BuildingBlockKind::Module));
      for (std::uint64_t k = 0; k < 10; ++k) {
        BuildingBlock& m = sub.children.emplace_back(block(num("m", k), BuildingBlockKind::Module));
        m.lines_of_code = 50 + rng() % 200;
        std::uint64_t id = d * 100 + s * 10 + k;
        add_ref(m, "big", module_path((id + 1) % (dirs * 100)), 1, rng);
        for (int extra = 0; extra < 4; ++extra) {
          std::uint64_t target = extra < 3 ? d * 100 + rng() % 100 : rng() % (dirs * 100);
          add_ref(m, "big", module_path(target), 2 + extra, rng);
        }
      }
    }
  }
  root.children.push_back(std::move(big));

  // Small packages of 20 modules and 50 edges: a ring m0 -> m1 -> m2 -> m0,
  // the rest pointing down to smaller numbers only.
  const std::uint64_t small = std::max<std::uint64_t>(edges / 2 / 50, 2);
  for (std::uint64_t p = 0; p < small; ++p) {
    BuildingBlock package = block(num("pkg", p), BuildingBlockKind::Package);
    for (std::uint64_t k = 0; k < 20; ++k) {
      BuildingBlock& m = package.children.emplace_back(block(num("m", k), BuildingBlockKind::Module));
      m.lines_of_code = 20 + rng() % 100;
    }
    for (std::uint64_t k = 0; k < 3; ++k) add_ref(package.children[k], package.name, num("m", (k + 1) % 3), 1, rng);
    for (int e = 0; e < 47; ++e) {
      std::uint64_t from = 3 + rng() % 17;
      add_ref(package.children[from], package.name, num("m", rng() % from), 2, rng);
    }
    // Package loops of 100: pkg<p> -> pkg<p+1>, and every hundredth back.
    std::uint64_t next = p % 100 == 99 || p + 1 == small ? p - p % 100 : p + 1;
    if (next != p) add_ref(package.children[5], num("pkg", next), "m0", 9, rng);
    root.children.push_back(std::move(package));
  }

  Workspace ws;
  ws.roots.push_back(std::move(root));
  // Evidence records as the rule check would hand them over: every
  // reference with its importing and imported module path and its symbol.
  std::vector<std::pair<const BuildingBlock*, std::string>> stack;
  for (const BuildingBlock& package : ws.roots[0].children) {
    for (const BuildingBlock& child : package.children) stack.emplace_back(&child, package.name + "::" + child.name);
    while (!stack.empty()) {
      auto [b, path] = stack.back();
      stack.pop_back();
      for (const DependencyReference& ref : b->references) {
        ws.evidence_from.push_back(path);
        ws.evidence_to.push_back(ref.target + "::" + ref.module_path.value_or(""));
        ws.evidence_symbol.push_back(ref.symbol);
      }
      for (const BuildingBlock& child : b->children) stack.emplace_back(&child, path + "::" + child.name);
    }
  }
  return ws;
}

double peak_rss_mib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// A field of /proc/self/status in MiB ("VmRSS:" resident now, "VmHWM:" its
// peak since the last reset); 0 where the file is missing.
double status_mib(std::string_view field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with(field)) return std::stod(line.substr(field.size())) / 1024.0;
  }
  return 0;
}

// Starts a new peak for VmHWM (Linux), so the analysis's own peak can be
// told apart from the generated input and from earlier benchmarks.
void reset_peak_rss() { std::ofstream("/proc/self/clear_refs") << "5"; }

// Everything the snarvel report of one workspace needs: the snarvels,
// their ranking and marks, the cuts of every snarvel of three or more
// members, and the symbols to move.
void BM_FullAnalysis(benchmark::State& state) {
  Workspace ws = make_workspace(static_cast<std::uint64_t>(state.range(0)));
  const double input = status_mib("VmRSS:");
  reset_peak_rss();
  std::size_t snarvels = 0, cuts = 0, moves = 0, deep = 0;
  for (auto _ : state) {
    std::vector<velkor::cycles::CircularDependency> records = velkor::cycles::find_circular_dependencies(ws.roots);
    velkor::cycles::rank_circular_dependencies(ws.roots, records);
    velkor::cycles::mark_rule_breaking_cycle_edges(
        records, [](std::string_view from, std::string_view to) { return from.size() % 7 == 0 && to.size() % 3 == 0; });
    const velkor::cycles::SymbolIndex index(ws.evidence_from.size(), [&](std::size_t i) {
      return velkor::cycles::SymbolRecord{ws.evidence_from[i], ws.evidence_to[i], ws.evidence_symbol[i]};
    });
    snarvels = records.size();
    cuts = moves = deep = 0;
    for (const velkor::cycles::CircularDependency& record : records) {
      deep += record.deep_edges.size();
      if (record.members.size() >= 3) cuts += velkor::cycles::rank_snarvel_cuts(record).size();
      moves += velkor::cycles::collect_symbol_moves(record, index).size();
    }
    benchmark::DoNotOptimize(records);
  }
  state.counters["snarvels"] = static_cast<double>(snarvels);
  state.counters["deep_edges"] = static_cast<double>(deep);
  state.counters["cuts"] = static_cast<double>(cuts);
  state.counters["moves"] = static_cast<double>(moves);
  // The generated tree and evidence texts are the input; the analysis adds
  // its records, cut lists and working tables on top.
  state.counters["input_MiB"] = input;
  state.counters["analysis_MiB"] = status_mib("VmHWM:") - input;
  state.counters["peak_rss_MiB"] = peak_rss_mib();
}
BENCHMARK(BM_FullAnalysis)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_FullAnalysis)->Arg(1'000'000)->Unit(benchmark::kMillisecond)->Iterations(1);

// The snarvels alone, without ranking, cuts or symbol moves.
void BM_FindCircularDependencies(benchmark::State& state) {
  Workspace ws = make_workspace(static_cast<std::uint64_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(velkor::cycles::find_circular_dependencies(ws.roots));
  state.counters["peak_rss_MiB"] = peak_rss_mib();
}
BENCHMARK(BM_FindCircularDependencies)->Arg(10'000)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond)->Iterations(3);

// One call on the tree: the index is built and asked once.
void BM_FindCyclePath(benchmark::State& state) {
  Workspace ws = make_workspace(static_cast<std::uint64_t>(state.range(0)));
  for (auto _ : state) {
    // Depending on a small package from the big cluster closes no loop, so
    // the search visits everything the small package reaches.
    benchmark::DoNotOptimize(velkor::cycles::find_cycle_path(ws.roots, "big::d0::s0::m0", "pkg0"));
  }
}
BENCHMARK(BM_FindCyclePath)->Arg(10'000)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond)->Iterations(3);

// The calls after the first: one index, built outside the timing, answers
// both proposed edges.
void BM_FindCyclePathIndexed(benchmark::State& state) {
  Workspace ws = make_workspace(static_cast<std::uint64_t>(state.range(0)));
  const velkor::cycles::CycleIndex index(ws.roots);
  for (auto _ : state) {
    benchmark::DoNotOptimize(velkor::cycles::find_cycle_path(index, "big::d0::s0::m0", "pkg0"));
    // Inside the big cluster a loop closes after a few steps.
    benchmark::DoNotOptimize(velkor::cycles::find_cycle_path(index, "big::d0::s0::m0", "big::d1"));
  }
}
BENCHMARK(BM_FindCyclePathIndexed)->Arg(10'000)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

BENCHMARK_MAIN();
