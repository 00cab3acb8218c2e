// Loading a synthetic TypeScript workspace, against the floor of reading and
// parsing the same files in parallel with the same grammar.
//
//   VELKOR_BENCH_WORKSPACES=/tmp/velkor-bench ./velkor_load_benchmark
//
// expects the workspaces ws-1000, ws-10000 and ws-50000 made by
// make_workspace.py (run.sh makes them). Counters: files/s and bytes/s (MB/s
// in the output) per iteration.

#include <benchmark/benchmark.h>
#include <tree_sitter/api.h>

#include <tbb/parallel_for_each.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/workspace/workspace_loading.h"
#include "scanner/common/parallel.h"
#include "scanner/pipeline/language_detection.h"

extern "C" const TSLanguage* tree_sitter_typescript(void);

namespace {

namespace fs = std::filesystem;

fs::path workspace(std::int64_t files) {
  const char* base = std::getenv("VELKOR_BENCH_WORKSPACES");
  return fs::path(base ? base : "/tmp/velkor-bench") / ("ws-" + std::to_string(files));
}

struct Corpus {
  std::vector<fs::path> files;
  std::uint64_t bytes = 0;
};

Corpus list_sources(const fs::path& root) {
  Corpus corpus;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
    if (entry.is_regular_file() && entry.path().extension() == ".ts") {
      corpus.files.push_back(entry.path());
      corpus.bytes += entry.file_size();
    }
  }
  return corpus;
}

void set_counters(benchmark::State& state, const Corpus& corpus) {
  state.counters["files/s"] = benchmark::Counter(static_cast<double>(corpus.files.size()),
                                                 benchmark::Counter::kIsIterationInvariantRate);
  state.counters["MB/s"] = benchmark::Counter(static_cast<double>(corpus.bytes) / 1e6,
                                              benchmark::Counter::kIsIterationInvariantRate);
}

// The floor: read every file and parse it, one parser per thread, on the
// same pool the scanners use.
void BM_ReadAndParseFloor(benchmark::State& state) {
  fs::path root = workspace(state.range(0));
  if (!fs::exists(root)) {
    state.SkipWithError(("missing workspace " + root.string() + " (run make_workspace.py)").c_str());
    return;
  }
  Corpus corpus = list_sources(root);
  for (auto _ : state) {
    std::atomic<std::uint64_t> nodes{0};
    velkor::scanner::scan_pool().execute([&] {
      tbb::parallel_for_each(corpus.files.begin(), corpus.files.end(), [&](const fs::path& file) {
        thread_local TSParser* parser = [] {
          TSParser* p = ts_parser_new();
          ts_parser_set_language(p, tree_sitter_typescript());
          return p;
        }();
        std::ifstream in(file, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        std::string source = std::move(text).str();
        TSTree* tree = ts_parser_parse_string(parser, nullptr, source.data(), static_cast<std::uint32_t>(source.size()));
        nodes.fetch_add(ts_node_child_count(ts_tree_root_node(tree)), std::memory_order_relaxed);
        ts_tree_delete(tree);
      });
    });
    benchmark::DoNotOptimize(nodes.load());
  }
  set_counters(state, corpus);
}

void BM_LoadWorkspace(benchmark::State& state) {
  fs::path root = workspace(state.range(0));
  if (!fs::exists(root)) {
    state.SkipWithError(("missing workspace " + root.string() + " (run make_workspace.py)").c_str());
    return;
  }
  Corpus corpus = list_sources(root);
  for (auto _ : state) {
    auto loaded = velkor::workspace::load_workspace(root, std::nullopt, std::nullopt);
    if (!loaded.ok()) {
      state.SkipWithError(loaded.error().display().c_str());
      return;
    }
    benchmark::DoNotOptimize(loaded->roots.size());
  }
  set_counters(state, corpus);
}

// Detection alone: the marker probes and the walk down to the packages.
void BM_DetectLanguages(benchmark::State& state) {
  fs::path root = workspace(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(velkor::scanner::detect_workspace_languages(root).ok());
}

BENCHMARK(BM_DetectLanguages)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadAndParseFloor)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LoadWorkspace)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
