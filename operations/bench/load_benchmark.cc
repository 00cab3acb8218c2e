// Loading synthetic workspaces, against the floor of reading and parsing the
// same files in parallel with the same grammars.
//
//   VELKOR_BENCH_WORKSPACES=/tmp/velkor-bench ./velkor_load_benchmark
//
// expects the workspaces made by make_workspace.py (run.sh makes them):
//   ws-1000, ws-10000, ws-50000   TypeScript packages (.ts only)
//   mono-10000, mono-50000        a pnpm monorepo of .ts, .tsx, .js, .vue and
//                                 .svelte files with workspace imports
//   vue-10000, vue-50000          the same monorepo, four files in five Vue
//                                 components
//   cargo-10000, cargo-50000      a Cargo workspace of crates of .rs files
//   members-10000 to members-40000  a Cargo workspace of one-file crates, for
//                                 the cost per package rather than per file
//   py-10000, py-50000            one Python package in the src/ layout
//   cs-10000, cs-50000            a .NET solution of C# projects
//   gradle-10000, gradle-50000    a Gradle multi-project build (settings.gradle.kts),
//                                 Java and Kotlin projects by turns
//   maven-10000, maven-50000      the same as a Maven multi-module build
//   go-10000, go-50000            a go.work workspace of Go modules
//   dart-10000, dart-50000        a workspace of Dart packages
//   php-10000, php-50000          a Composer package mapped by PSR-4
// A benchmark named ...Again loads a workspace the process loaded before
// (an assistant's repeat call), against the same load from a cold start.
// BM_GoList runs `go list -e` over the go.work workspace (when `go` is on
// the PATH): its wall time and the CPU seconds of the child.
//   comments-<language>-<lines>   one C#, Go or Dart file: an import and that
//                                 many comment lines (made by the benchmark)
// Counters: files/s and bytes/s (MB/s in the output) per iteration, and
// cpu_s, the CPU seconds of every thread of the process per iteration (user
// and system), to set the pool's total work against the one-thread run's.
// VELKOR_SCAN_THREADS sets the pool size for the floor and the load alike.

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <benchmark/benchmark.h>
#include <tree_sitter/api.h>

#include <tbb/parallel_for_each.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/git/temp_worktree.h"
#include "operations/validation_run.h"
#include "operations/workspace_loading.h"
#include "scanner/javascript/module_scanner.h"
#include "scanner/common/parallel.h"
#include "scanner/common/workspace_files.h"
#include "scanner/csharp/module_scanner.h"
#include "scanner/dart/module_scanner.h"
#include "scanner/go/module_scanner.h"
#include "scanner/jvm/module_scanner.h"
#include "scanner/php/module_scanner.h"
#include "scanner/python/line_reader.h"
#include "scanner/python/module_scan.h"
#include "scanner/rust/file_facts.h"
#include "scanner/pipeline/language_detection.h"

extern "C" {
const TSLanguage* tree_sitter_typescript(void);
const TSLanguage* tree_sitter_tsx(void);
const TSLanguage* tree_sitter_javascript(void);
const TSLanguage* tree_sitter_svelte(void);
const TSLanguage* tree_sitter_rust(void);
const TSLanguage* tree_sitter_python(void);
const TSLanguage* tree_sitter_c_sharp(void);
const TSLanguage* tree_sitter_java(void);
const TSLanguage* tree_sitter_kotlin(void);
const TSLanguage* tree_sitter_go(void);
const TSLanguage* tree_sitter_dart(void);
const TSLanguage* tree_sitter_php(void);
}

namespace {

namespace fs = std::filesystem;

fs::path workspace(std::string_view kind, std::int64_t files) {
  const char* base = std::getenv("VELKOR_BENCH_WORKSPACES");
  return fs::path(base ? base : "/tmp/velkor-bench") / (std::string(kind) + "-" + std::to_string(files));
}

struct Corpus {
  std::vector<fs::path> files;
  std::uint64_t bytes = 0;
};

// The files the scanner reads: every source file of the workspace (the
// generated workspaces hold nothing the scanner skips).
Corpus list_sources(const fs::path& root) {
  static const std::vector<std::string> kExtensions = {".ts", ".tsx", ".js", ".vue", ".svelte",
                                                       ".go", ".dart", ".py", ".cs", ".java", ".kt", ".rs", ".php"};
  Corpus corpus;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file()) continue;
    const std::string extension = entry.path().extension().string();
    if (std::find(kExtensions.begin(), kExtensions.end(), extension) == kExtensions.end()) continue;
    corpus.files.push_back(entry.path());
    corpus.bytes += entry.file_size();
  }
  return corpus;
}

// User and system CPU seconds of all the process's threads so far.
double process_cpu_seconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

void set_counters(benchmark::State& state, const Corpus& corpus, double cpu_seconds) {
  state.counters["cpu_s"] = benchmark::Counter(cpu_seconds, benchmark::Counter::kAvgIterations);
  state.counters["files/s"] = benchmark::Counter(static_cast<double>(corpus.files.size()),
                                                 benchmark::Counter::kIsIterationInvariantRate);
  state.counters["MB/s"] = benchmark::Counter(static_cast<double>(corpus.bytes) / 1e6,
                                              benchmark::Counter::kIsIterationInvariantRate);
}

// One parser per thread, its language changed only when the grammar does.
std::uint32_t parse_count(const TSLanguage* language, std::string_view text) {
  thread_local TSParser* parser = ts_parser_new();
  if (ts_parser_language(parser) != language) ts_parser_set_language(parser, language);
  TSTree* tree = ts_parser_parse_string(parser, nullptr, text.data(), static_cast<std::uint32_t>(text.size()));
  std::uint32_t count = ts_node_child_count(ts_tree_root_node(tree));
  ts_tree_delete(tree);
  return count;
}

// The script elements of a component, found by text: the grammar parse of
// each script is part of the floor, finding it is not.
std::uint32_t parse_scripts(std::string_view text) {
  std::uint32_t count = 0;
  std::size_t at = 0;
  while ((at = text.find("<script", at)) != std::string_view::npos) {
    std::size_t tag_end = text.find('>', at);
    std::size_t close = tag_end == std::string_view::npos ? tag_end : text.find("</script>", tag_end);
    if (close == std::string_view::npos) break;
    std::string_view tag = text.substr(at, tag_end - at);
    const TSLanguage* language =
        tag.find("lang=\"ts\"") != std::string_view::npos ? tree_sitter_typescript() : tree_sitter_javascript();
    count += parse_count(language, text.substr(tag_end + 1, close - tag_end - 1));
    at = close;
  }
  return count;
}

// Every grammar parse the scanner makes of one file: .ts, .tsx, .js and .rs
// with their grammars, a Vue component's scripts, a Svelte component with the
// Svelte grammar and then its scripts.
std::uint32_t read_and_parse(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  std::string source = std::move(text).str();
  const std::string extension = file.extension().string();
  if (extension == ".ts") return parse_count(tree_sitter_typescript(), source);
  if (extension == ".tsx") return parse_count(tree_sitter_tsx(), source);
  if (extension == ".js") return parse_count(tree_sitter_javascript(), source);
  if (extension == ".rs") return parse_count(tree_sitter_rust(), source);
  if (extension == ".py") return parse_count(tree_sitter_python(), source);
  if (extension == ".cs") return parse_count(tree_sitter_c_sharp(), source);
  if (extension == ".java") return parse_count(tree_sitter_java(), source);
  if (extension == ".kt") return parse_count(tree_sitter_kotlin(), source);
  if (extension == ".vue") return parse_scripts(source);
  if (extension == ".go") return parse_count(tree_sitter_go(), source);
  if (extension == ".dart") return parse_count(tree_sitter_dart(), source);
  if (extension == ".php") return parse_count(tree_sitter_php(), source);
  return parse_count(tree_sitter_svelte(), source) + parse_scripts(source);
}

// The floor: read every file and parse it, one parser per thread, on the
// same pool the scanners use.
void read_and_parse_floor(benchmark::State& state, std::string_view kind) {
  fs::path root = workspace(kind, state.range(0));
  if (!fs::exists(root)) {
    state.SkipWithError(("missing workspace " + root.string() + " (run make_workspace.py)").c_str());
    return;
  }
  Corpus corpus = list_sources(root);
  double cpu_seconds = 0;
  for (auto _ : state) {
    const double cpu_start = process_cpu_seconds();
    std::atomic<std::uint64_t> nodes{0};
    velkor::scanner::scan_pool().execute([&] {
      tbb::parallel_for_each(corpus.files.begin(), corpus.files.end(), [&](const fs::path& file) {
        nodes.fetch_add(read_and_parse(file), std::memory_order_relaxed);
      });
    });
    benchmark::DoNotOptimize(nodes.load());
    cpu_seconds += process_cpu_seconds() - cpu_start;
  }
  set_counters(state, corpus, cpu_seconds);
}

// Every language's parses and the source texts kept by the process,
// dropped for a cold start.
void forget_parsed_sources() {
  velkor::scanner::forget_source_snapshots();
  velkor::scanner::javascript::forget_parsed_sources();
  velkor::scanner::python::forget_parsed_python_sources();
  velkor::scanner::csharp::forget_parsed_csharp_sources();
  velkor::scanner::rust::forget_parsed_rust_sources();
  velkor::scanner::php::forget_parsed_php_sources();
  velkor::scanner::go::forget_parsed_go_sources();
  velkor::scanner::dart::forget_parsed_dart_sources();
  velkor::scanner::jvm::forget_parsed_jvm_sources();
}

// A first call parses every file; a call again on the unchanged workspace
// (`again`) finds the parses of the earlier one.
void load_workspace(benchmark::State& state, std::string_view kind, bool again = false) {
  fs::path root = workspace(kind, state.range(0));
  if (!fs::exists(root)) {
    state.SkipWithError(("missing workspace " + root.string() + " (run make_workspace.py)").c_str());
    return;
  }
  Corpus corpus = list_sources(root);
  forget_parsed_sources();
  if (again) (void)velkor::operations::load_workspace(root, std::nullopt, std::nullopt);
  double cpu_seconds = 0;
  for (auto _ : state) {
    if (!again) {
      state.PauseTiming();
      forget_parsed_sources();
      state.ResumeTiming();
    }
    const double cpu_start = process_cpu_seconds();
    {
      auto loaded = velkor::operations::load_workspace(root, std::nullopt, std::nullopt);
      if (!loaded.ok()) {
        state.SkipWithError(loaded.error().display().c_str());
        return;
      }
      benchmark::DoNotOptimize(loaded->roots.size());
    }  // the tree is freed within the iteration, on the pool
    cpu_seconds += process_cpu_seconds() - cpu_start;
  }
  set_counters(state, corpus, cpu_seconds);
}

void BM_ReadAndParseFloor(benchmark::State& state) { read_and_parse_floor(state, "ws"); }
void BM_LoadWorkspace(benchmark::State& state) { load_workspace(state, "ws"); }
void BM_LoadWorkspaceAgain(benchmark::State& state) { load_workspace(state, "ws", true); }
void BM_MonorepoFloor(benchmark::State& state) { read_and_parse_floor(state, "mono"); }
void BM_LoadMonorepo(benchmark::State& state) { load_workspace(state, "mono"); }
void BM_LoadMonorepoAgain(benchmark::State& state) { load_workspace(state, "mono", true); }
void BM_LoadVue(benchmark::State& state) { load_workspace(state, "vue"); }
void BM_LoadVueAgain(benchmark::State& state) { load_workspace(state, "vue", true); }
void BM_CargoFloor(benchmark::State& state) { read_and_parse_floor(state, "cargo"); }
void BM_LoadCargo(benchmark::State& state) { load_workspace(state, "cargo"); }
void BM_LoadCargoAgain(benchmark::State& state) { load_workspace(state, "cargo", true); }
void BM_LoadCargoMembers(benchmark::State& state) { load_workspace(state, "members"); }
// One Python file of an import, N comment lines and an import: the grammar's
// lexer reads a run of comment lines in quadratic time, so the scan hands
// it the text with them blanked; and the line reader that stands in for a
// parse that fails. Both must grow linearly with N (lines/s stays flat).
std::string python_comment_run(std::int64_t lines) {
  std::string source = "import os\n";
  for (std::int64_t i = 0; i < lines; ++i) source += "# comment line " + std::to_string(i) + "\n";
  source += "from .late import name\n";
  return source;
}
void python_comment_run_bench(benchmark::State& state, velkor::scanner::python::PythonImports (*read)(std::string_view)) {
  const std::string source = python_comment_run(state.range(0));
  for (auto _ : state) {
    velkor::scanner::python::PythonImports imports = read(source);
    if (imports.statements.size() != 2) state.SkipWithError("the imports around the comment run were lost");
    benchmark::DoNotOptimize(imports);
  }
  state.counters["lines/s"] = benchmark::Counter(static_cast<double>(state.range(0)) * state.iterations(),
                                                 benchmark::Counter::kIsRate);
}
void BM_PythonCommentRun(benchmark::State& state) {
  python_comment_run_bench(state, &velkor::scanner::python::read_python_imports);
}
void BM_PythonCommentRunByLines(benchmark::State& state) {
  python_comment_run_bench(state, &velkor::scanner::python::read_python_imports_by_lines);
}

void BM_PythonFloor(benchmark::State& state) { read_and_parse_floor(state, "py"); }
void BM_LoadPython(benchmark::State& state) { load_workspace(state, "py"); }
void BM_LoadPythonAgain(benchmark::State& state) { load_workspace(state, "py", true); }
void BM_CSharpFloor(benchmark::State& state) { read_and_parse_floor(state, "cs"); }
void BM_LoadCSharp(benchmark::State& state) { load_workspace(state, "cs"); }
void BM_LoadCSharpAgain(benchmark::State& state) { load_workspace(state, "cs", true); }
void BM_GradleFloor(benchmark::State& state) { read_and_parse_floor(state, "gradle"); }
void BM_LoadGradle(benchmark::State& state) { load_workspace(state, "gradle"); }
void BM_LoadGradleAgain(benchmark::State& state) { load_workspace(state, "gradle", true); }
void BM_MavenFloor(benchmark::State& state) { read_and_parse_floor(state, "maven"); }
void BM_LoadMaven(benchmark::State& state) { load_workspace(state, "maven"); }
void BM_LoadMavenAgain(benchmark::State& state) { load_workspace(state, "maven", true); }
void BM_GoWorkFloor(benchmark::State& state) { read_and_parse_floor(state, "go"); }
void BM_LoadGoWork(benchmark::State& state) { load_workspace(state, "go"); }
void BM_LoadGoWorkAgain(benchmark::State& state) { load_workspace(state, "go", true); }
void BM_DartFloor(benchmark::State& state) { read_and_parse_floor(state, "dart"); }
void BM_LoadDart(benchmark::State& state) { load_workspace(state, "dart"); }
void BM_LoadDartAgain(benchmark::State& state) { load_workspace(state, "dart", true); }
void BM_PhpFloor(benchmark::State& state) { read_and_parse_floor(state, "php"); }
void BM_LoadPhp(benchmark::State& state) { load_workspace(state, "php"); }
void BM_LoadPhpAgain(benchmark::State& state) { load_workspace(state, "php", true); }

// `go list -e` over every package of the go.work workspace, output
// discarded: what the Go tool reads for the same imports (package clauses
// and import blocks).
void BM_GoList(benchmark::State& state) {
  fs::path root = workspace("go", state.range(0));
  if (!fs::exists(root)) {
    state.SkipWithError(("missing workspace " + root.string() + " (run make_workspace.py)").c_str());
    return;
  }
  double cpu_seconds = 0;
  auto child_cpu_seconds = [] {
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  };
  const std::string dir = root.string();
  for (auto _ : state) {
    const double cpu_start = child_cpu_seconds();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    char go[] = "go", list[] = "list", e[] = "-e", pattern[] = "example.com/bench/...";
    char* argv[] = {go, list, e, pattern, nullptr};
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, "go", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    if (spawned != 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError("go list -e failed (is golang-go installed?)");
      return;
    }
    cpu_seconds += child_cpu_seconds() - cpu_start;
  }
  set_counters(state, list_sources(root), cpu_seconds);
}

// One source file whose import is followed by `state.range(0)` comment
// lines: each comment is a child of the file's top node (of the import's
// name list, for TypeScript), so a walk over those children that costs the
// square of their number shows here as time that grows fourfold from one
// size to the next (10k, 20k, 40k lines) instead of twofold.
struct CommentedFile {
  std::string_view kind;
  std::string_view manifest;  // name and text of the one manifest
  std::string_view manifest_text;
  std::string_view source;    // the source file's name
  std::string_view head;      // the text before the comments
  std::string_view tail = {};  // and after them
};

constexpr CommentedFile kCommentedFiles[] = {
    {"csharp", "App.csproj", "<Project/>\n", "P.cs", "using System.Text;\n"},
    {"go", "go.mod", "module example.com/app\n", "main.go", "package main\n\nimport \"example.com/app/x\"\n"},
    {"dart", "pubspec.yaml", "name: app\n", "lib/app.dart", "import 'package:app/x.dart';\n"},
    {"ts", "package.json", "{\"name\": \"app\"}\n", "src/app.ts", "import {\n", "  x,\n} from \"./x\";\n"},
};

void load_commented_file(benchmark::State& state, std::string_view kind) {
  const CommentedFile& file =
      *std::find_if(std::begin(kCommentedFiles), std::end(kCommentedFiles),
                    [&](const CommentedFile& f) { return f.kind == kind; });
  const fs::path root = workspace(std::string("comments-") + std::string(kind), state.range(0));
  if (!fs::exists(root / file.source)) {
    fs::create_directories((root / file.source).parent_path());
    std::ofstream(root / file.manifest) << file.manifest_text;
    std::ofstream out(root / file.source);
    out << file.head;
    for (std::int64_t i = 0; i < state.range(0); ++i) out << "// comment line " << i << "\n";
    out << file.tail;
  }
  load_workspace(state, std::string("comments-") + std::string(kind));
}

void BM_LoadCSharpCommentLines(benchmark::State& state) { load_commented_file(state, "csharp"); }
void BM_LoadGoCommentLines(benchmark::State& state) { load_commented_file(state, "go"); }
void BM_LoadDartCommentLines(benchmark::State& state) { load_commented_file(state, "dart"); }
void BM_LoadTypeScriptCommentLines(benchmark::State& state) { load_commented_file(state, "ts"); }
BENCHMARK(BM_LoadCSharpCommentLines)->Arg(10000)->Arg(20000)->Arg(40000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LoadGoCommentLines)->Arg(10000)->Arg(20000)->Arg(40000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LoadDartCommentLines)->Arg(10000)->Arg(20000)->Arg(40000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LoadTypeScriptCommentLines)->Arg(10000)->Arg(20000)->Arg(40000)->Unit(benchmark::kMillisecond)->UseRealTime();

// `validate` with `since` against the first of 20 commits, and what it
// cannot do without: `git worktree add` of that commit and the two scans.
// The parse cache is emptied before each call, and the background removal
// of the checkout is waited for outside the timing.
void validate_since(benchmark::State& state, bool parts_only) {
  fs::path root = workspace("repo", state.range(0));
  if (!fs::exists(root / ".git")) {
    state.SkipWithError(("missing repository " + root.string() + " (run make_history.py)").c_str());
    return;
  }
  velkor::operations::WorkspaceQuery query{root, std::nullopt, std::nullopt};
  for (auto _ : state) {
    state.PauseTiming();
    forget_parsed_sources();
    velkor::git::wait_for_background_removals();
    state.ResumeTiming();
    if (parts_only) {
      auto worktree = velkor::git::TempWorktree::create(root, "HEAD~19");
      if (!worktree.ok()) {
        state.SkipWithError(worktree.error().display().c_str());
        return;
      }
      auto base = velkor::operations::scan_workspace(worktree->path(), std::nullopt, std::nullopt);
      auto working = velkor::operations::scan_workspace(root, std::nullopt, std::nullopt);
      benchmark::DoNotOptimize(base.ok() && working.ok());
      state.PauseTiming();
      std::move(worktree.value()).release_in_background();
      state.ResumeTiming();
    } else {
      auto diff = velkor::operations::run_validate_since_ref(query, "HEAD~19");
      if (!diff.ok()) {
        state.SkipWithError(diff.error().display().c_str());
        return;
      }
      benchmark::DoNotOptimize(diff->new_violations.size());
    }
  }
  velkor::git::wait_for_background_removals();
}

void BM_ValidateSince(benchmark::State& state) { validate_since(state, false); }
void BM_WorktreeAddAndTwoScans(benchmark::State& state) { validate_since(state, true); }
BENCHMARK(BM_ValidateSince)->Arg(20000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_WorktreeAddAndTwoScans)->Arg(20000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// Detection alone: the marker probes and the walk down to the packages.
void BM_DetectLanguages(benchmark::State& state) {
  fs::path root = workspace("ws", state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(velkor::scanner::detect_workspace_languages(root).ok());
}

// The same for the Cargo workspaces, whose load includes it.
void BM_DetectCargo(benchmark::State& state) {
  fs::path root = workspace("cargo", state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(velkor::scanner::detect_workspace_languages(root).ok());
}

// And for the go.work workspaces: a hundred modules of ten packages each.
void BM_DetectGo(benchmark::State& state) {
  fs::path root = workspace("go", state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(velkor::scanner::detect_workspace_languages(root).ok());
}

BENCHMARK(BM_DetectGo)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DetectCargo)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DetectLanguages)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadAndParseFloor)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LoadWorkspace)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LoadWorkspaceAgain)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MonorepoFloor)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LoadMonorepo)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LoadMonorepoAgain)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LoadVue)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LoadVueAgain)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CargoFloor)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LoadCargo)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LoadCargoAgain)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LoadCargoMembers)->Arg(10000)->Arg(20000)->Arg(40000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PythonCommentRun)->Arg(10000)->Arg(40000)->Arg(160000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PythonCommentRunByLines)->Arg(10000)->Arg(40000)->Arg(160000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PythonFloor)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LoadPython)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LoadPythonAgain)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CSharpFloor)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LoadCSharp)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LoadCSharpAgain)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GradleFloor)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LoadGradle)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LoadGradleAgain)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MavenFloor)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LoadMaven)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LoadMavenAgain)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GoWorkFloor)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LoadGoWork)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LoadGoWorkAgain)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GoList)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DartFloor)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LoadDart)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LoadDartAgain)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PhpFloor)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LoadPhp)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LoadPhpAgain)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
