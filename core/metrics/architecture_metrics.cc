#include "core/metrics/architecture_metrics.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <utility>

namespace velkor::metrics {

namespace {

// One visited node: the block, the top block it lies under, its node path
// and its depth.
struct Node {
  const BuildingBlock* block;
  const BuildingBlock* top;
  std::string path;
  std::uint64_t depth;
};

// Visits every block below each top block, depth first, children in order,
// with an explicit stack (the depth of a tree is the workspace's).
template <typename Visit>
void for_each_node(const std::vector<BuildingBlock>& tops, Visit&& visit) {
  std::vector<Node> stack;
  for (const BuildingBlock& top : tops) {
    for (auto child = top.children.rbegin(); child != top.children.rend(); ++child) {
      stack.push_back(Node{&*child, &top, top.name + "::" + child->name, 1});
    }
    while (!stack.empty()) {
      Node node = std::move(stack.back());
      stack.pop_back();
      for (auto child = node.block->children.rbegin(); child != node.block->children.rend(); ++child) {
        stack.push_back(Node{&*child, node.top, node.path + "::" + child->name, node.depth + 1});
      }
      visit(node);
    }
  }
}

// The kept references of a node, in order.
std::vector<const DependencyReference*> kept_references(const Node& node, const MetricsConfig& config,
                                                        const ModulePathSet& packages) {
  std::vector<const DependencyReference*> kept;
  for (const DependencyReference& reference : node.block->references) {
    if (architecture::reference_kept_by_options(config.include_external, config.include_tests, reference,
                                                node.top->name, packages)) {
      kept.push_back(&reference);
    }
  }
  return kept;
}

double ratio(double part, double whole) { return whole == 0 ? 0 : part / whole; }

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// A node reads as abstract when its name says so (interface, abstract,
// base, trait, api in any case: "DatabaseApi", but also "database"), or
// when it groups children and leans on at most one reference outside its
// own package.
bool is_abstract(const Node& node, const std::vector<const DependencyReference*>& kept, const ModulePathSet& packages) {
  const std::string name = ascii_lower(node.block->name);
  for (std::string_view word : {"interface", "abstract", "base", "trait", "api"}) {
    if (name.find(word) != std::string::npos) return true;
  }
  if (node.block->children.empty()) return false;
  std::uint64_t outside = 0;
  for (const DependencyReference* reference : kept) {
    if (classify_module_reference(*reference, node.top->name, packages) != ReferenceClass::SamePackage) ++outside;
  }
  return outside < 2;
}

}  // namespace

std::string reference_key(const DependencyReference& reference) { return qualified_reference_path(reference); }

std::uint64_t count_blocks_below(const std::vector<BuildingBlock>& blocks) {
  std::uint64_t count = 0;
  std::vector<const std::vector<BuildingBlock>*> lists{&blocks};
  while (!lists.empty()) {
    const std::vector<BuildingBlock>* list = lists.back();
    lists.pop_back();
    count += list->size();
    for (const BuildingBlock& block : *list) lists.push_back(&block.children);
  }
  return count;
}

double average_depth_of(const std::vector<BuildingBlock>& tops) {
  std::uint64_t nodes = 0;
  std::uint64_t depth_sum = 0;
  for_each_node(tops, [&](const Node& node) {
    ++nodes;
    depth_sum += node.depth;
  });
  return ratio(static_cast<double>(depth_sum), static_cast<double>(nodes));
}

double subtree_height(const std::vector<BuildingBlock>& blocks) {
  // The height of a list is the largest depth of a list reached from it:
  // every non-empty list one level further down adds one.
  std::uint64_t height = 0;
  std::vector<std::pair<const std::vector<BuildingBlock>*, std::uint64_t>> stack{{&blocks, 1}};
  while (!stack.empty()) {
    auto [list, level] = stack.back();
    stack.pop_back();
    if (list->empty()) continue;
    height = std::max(height, level);
    for (const BuildingBlock& block : *list) stack.emplace_back(&block.children, level + 1);
  }
  return static_cast<double>(height);
}

ReferenceGraph build_reference_graph(const std::vector<BuildingBlock>& tops, const MetricsConfig& config) {
  const ModulePathSet packages = module_path_set(tops);
  ReferenceGraph graph;
  for_each_node(tops, [&](const Node& node) {
    std::set<std::string>& keys = graph[node.path];
    for (const DependencyReference* reference : kept_references(node, config, packages)) {
      keys.insert(reference_key(*reference));
    }
  });
  return graph;
}

// Fan-in counts the distinct nodes behind each key that stays inside the
// workspace; fan-out the distinct keys of each node. The two ratios share
// one denominator: every kept reference, the package's own included.
CouplingMetrics compute_coupling_metrics(const std::vector<BuildingBlock>& tops, const MetricsConfig& config) {
  const ModulePathSet packages = module_path_set(tops);
  std::uint64_t blocks = 0, refs = 0, internal = 0, external = 0;
  std::map<std::string, std::set<std::string>> out_sets;
  std::map<std::string, std::set<std::string>> in_sets;
  for_each_node(tops, [&](const Node& node) {
    ++blocks;
    for (const DependencyReference* reference : kept_references(node, config, packages)) {
      ++refs;
      const ReferenceClass kind = classify_module_reference(*reference, node.top->name, packages);
      if (kind == ReferenceClass::Internal) ++internal;
      if (kind == ReferenceClass::External) ++external;
      std::string key = reference_key(*reference);
      out_sets[node.path].insert(key);
      if (kind != ReferenceClass::External) in_sets[key].insert(node.path);
    }
  });
  std::uint64_t max_in = 0, out_sum = 0;
  for (const auto& [key, nodes] : in_sets) max_in = std::max<std::uint64_t>(max_in, nodes.size());
  for (const auto& [path, keys] : out_sets) out_sum += keys.size();

  CouplingMetrics metrics;
  metrics.max_fan_in = static_cast<double>(max_in);
  metrics.avg_fan_out = ratio(static_cast<double>(out_sum), static_cast<double>(blocks));
  metrics.avg_dependencies = metrics.avg_fan_out;
  metrics.cross_package_ratio = ratio(static_cast<double>(internal), static_cast<double>(refs));
  metrics.external_ratio = ratio(static_cast<double>(external), static_cast<double>(refs));
  return metrics;
}

// The lines are those of the top blocks, spread over the nodes below them:
// a top block of 300 lines with three modules averages 100. A node is
// scattered when more than two kept references mostly leave its package.
CohesionMetrics compute_cohesion_metrics(const std::vector<BuildingBlock>& tops, const MetricsConfig& config) {
  const ModulePathSet packages = module_path_set(tops);
  std::uint64_t nodes = 0, lines = 0, depth_sum = 0, scattered = 0, total_self = 0, total_other = 0;
  for (const BuildingBlock& top : tops) {
    nodes += count_blocks_below(top.children);
    lines += top.lines_of_code.value_or(0);
  }
  for_each_node(tops, [&](const Node& node) {
    depth_sum += node.depth;
    std::uint64_t self = 0, other = 0;
    for (const DependencyReference* reference : kept_references(node, config, packages)) {
      if (classify_module_reference(*reference, node.top->name, packages) == ReferenceClass::SamePackage) {
        ++self;
      } else {
        ++other;
      }
    }
    total_self += self;
    total_other += other;
    if (self < other && self + other > 2) ++scattered;
  });

  CohesionMetrics metrics;
  const double node_count = static_cast<double>(nodes);
  metrics.scattered_module_ratio = ratio(static_cast<double>(scattered), node_count);
  metrics.avg_module_lines = ratio(static_cast<double>(lines), node_count);
  const double d = ratio(static_cast<double>(depth_sum), node_count);
  if (d <= 2.5) {
    metrics.depth_score = 100;
  } else if (d >= 6) {
    metrics.depth_score = 0;
  } else {
    metrics.depth_score = ((d - 2.5) / -3.5 + 1) * 100;
  }
  const std::uint64_t kept = total_self + total_other;
  metrics.package_local_percent =
      kept == 0 ? 100 : std::min(static_cast<double>(total_self) / static_cast<double>(kept) * 100, 100.0);
  return metrics;
}

// E - N + 2P over the reference graph: a graph that is one loop of two nodes
// (each node's only key the other's path) gives 2 - 2 + 2 = 2. Keys that
// name no node are vertices too, so an edge to one joins the component of
// the node that holds it.
double cyclomatic_complexity_of(const std::vector<BuildingBlock>& tops, const MetricsConfig& config) {
  const ReferenceGraph graph = build_reference_graph(tops, config);
  if (graph.empty()) return 0;
  std::uint64_t edges = 0;
  // Undirected neighbours: a node's keys, and for a key every node whose
  // set holds it.
  std::map<std::string_view, std::vector<std::string_view>> neighbours;
  for (const auto& [path, keys] : graph) {
    edges += keys.size();
    neighbours[path];
    for (const std::string& key : keys) {
      neighbours[path].push_back(key);
      neighbours[key].push_back(path);
    }
  }
  std::uint64_t components = 0;
  std::set<std::string_view> visited;
  for (const auto& [vertex, unused] : neighbours) {
    if (!visited.insert(vertex).second) continue;
    ++components;
    std::deque<std::string_view> queue{vertex};
    while (!queue.empty()) {
      const std::string_view current = queue.front();
      queue.pop_front();
      for (std::string_view next : neighbours[current]) {
        if (visited.insert(next).second) queue.push_back(next);
      }
    }
  }
  const double value = static_cast<double>(edges) - static_cast<double>(graph.size()) +
                       2.0 * static_cast<double>(std::max<std::uint64_t>(components, 1));
  return std::max(value, 1.0);
}

// The searches share one visited set, so each start finds at most one
// cycle and a vertex is entered once overall. A search that finds a cycle
// stops there and leaves its path on the stack set: a later search that
// reaches one of those vertices counts a cycle too. Starting in byte order
// of the node paths makes the count the same on every run.
std::uint64_t count_cycles(const std::vector<BuildingBlock>& tops, const MetricsConfig& config) {
  const ReferenceGraph graph = build_reference_graph(tops, config);
  std::set<std::string_view> visited;
  std::set<std::string_view> on_stack;
  std::uint64_t cycles = 0;

  // One frame per vertex of the current search path: the vertex's keys and
  // the next one to look at. A vertex without an entry has no keys.
  struct Frame {
    const std::set<std::string>* keys;
    std::set<std::string>::const_iterator next;
    std::string_view vertex;
  };
  static const std::set<std::string> kNoKeys;
  auto frame_for = [&](std::string_view vertex) {
    auto entry = graph.find(std::string(vertex));
    const std::set<std::string>* keys = entry != graph.end() ? &entry->second : &kNoKeys;
    visited.insert(vertex);
    on_stack.insert(vertex);
    return Frame{keys, keys->begin(), vertex};
  };

  for (const auto& [start, unused] : graph) {
    if (visited.count(start) != 0) continue;
    std::vector<Frame> stack{frame_for(start)};
    bool found = false;
    while (!stack.empty() && !found) {
      Frame& top = stack.back();
      if (top.next == top.keys->end()) {
        on_stack.erase(top.vertex);
        stack.pop_back();
        continue;
      }
      const std::string_view key = *top.next++;
      if (visited.count(key) != 0) {
        // A cycle ends the whole search and leaves its path on the stack.
        if (on_stack.count(key) != 0) found = true;
        continue;
      }
      stack.push_back(frame_for(key));
    }
    if (found) ++cycles;
  }
  return cycles;
}

// In: kept references per node; out: distinct keys per node. A node that
// repeats one import many times raises in over out.
FanBalanceFigures fan_balance_figures(const std::vector<BuildingBlock>& tops, const MetricsConfig& config) {
  const ModulePathSet packages = module_path_set(tops);
  std::set<std::string> nodes;
  std::map<std::string, std::uint64_t> distinct_keys;
  std::map<std::string, std::uint64_t> key_counts;
  for_each_node(tops, [&](const Node& node) {
    nodes.insert(node.path);
    std::set<std::string> keys;
    for (const DependencyReference* reference : kept_references(node, config, packages)) {
      std::string key = reference_key(*reference);
      ++key_counts[key];
      keys.insert(std::move(key));
    }
    distinct_keys[node.path] = keys.size();
  });
  FanBalanceFigures figures;
  if (nodes.empty()) return figures;
  std::uint64_t in_sum = 0, out_sum = 0;
  for (const auto& [key, count] : key_counts) in_sum += count;
  for (const auto& [path, count] : distinct_keys) out_sum += count;
  const double n = static_cast<double>(nodes.size());
  figures.in = static_cast<double>(in_sum) / n;
  figures.out = static_cast<double>(out_sum) / n;
  figures.balance = figures.out > 0 ? figures.in / figures.out : figures.in;
  return figures;
}

// Instability I = efferent / (efferent + afferent) over all nodes, where a
// node's afferent count is how often its path is written as a key;
// abstractness A is the share of abstract nodes, and the distance from the
// main sequence is |A + I - 1|.
StabilityFigures stability_figures(const std::vector<BuildingBlock>& tops, const MetricsConfig& config) {
  const ModulePathSet packages = module_path_set(tops);
  struct NodeRecord {
    std::string path;
    std::uint64_t efferent;
    bool abstract;
  };
  std::vector<NodeRecord> records;
  std::map<std::string, std::uint64_t> key_counts;
  for_each_node(tops, [&](const Node& node) {
    const std::vector<const DependencyReference*> kept = kept_references(node, config, packages);
    for (const DependencyReference* reference : kept) ++key_counts[reference_key(*reference)];
    records.push_back(NodeRecord{node.path, kept.size(), is_abstract(node, kept, packages)});
  });
  std::uint64_t efferent = 0, afferent = 0, abstract = 0;
  for (const NodeRecord& record : records) {
    efferent += record.efferent;
    auto found = key_counts.find(record.path);
    if (found != key_counts.end()) afferent += found->second;
    if (record.abstract) ++abstract;
  }
  StabilityFigures figures;
  figures.instability = ratio(static_cast<double>(efferent), static_cast<double>(efferent + afferent));
  figures.abstractness = ratio(static_cast<double>(abstract), static_cast<double>(records.size()));
  figures.distance = std::abs(figures.abstractness + figures.instability - 1);
  return figures;
}

// Two parts: how far the largest out-degree stands above the mean (0.6 at
// most, reached at twice the mean), and the density of the graph (0.4 at
// most, for a complete one). Equal out-degrees leave the density alone.
double hub_concentration(const std::vector<BuildingBlock>& tops, const MetricsConfig& config) {
  const ReferenceGraph graph = build_reference_graph(tops, config);
  if (graph.empty()) return 0;
  const double n = static_cast<double>(graph.size());
  double max_degree = 0, sum = 0;
  for (const auto& [path, keys] : graph) {
    max_degree = std::max(max_degree, static_cast<double>(keys.size()));
    sum += static_cast<double>(keys.size());
  }
  const double hub = max_degree == 0 ? 0 : 0.6 * std::min(std::max(max_degree / std::max(sum / n, 1.0) - 1, 0.0), 1.0);
  const double pairs = n * (n - 1);
  const double density = pairs > 0 ? 0.4 * sum / pairs : 0;
  return std::min((hub + density) * 100, 100.0);
}

ComplexityMetrics complexity_metrics(const std::vector<BuildingBlock>& tops, const MetricsConfig& config) {
  ComplexityMetrics metrics;
  metrics.cyclomatic_complexity = cyclomatic_complexity_of(tops, config);
  metrics.cycle_count = count_cycles(tops, config);
  metrics.average_depth = average_depth_of(tops);
  metrics.fan_balance = fan_balance_figures(tops, config).balance;
  return metrics;
}

StabilityMetrics stability_metrics(const std::vector<BuildingBlock>& tops, const MetricsConfig& config) {
  const StabilityFigures figures = stability_figures(tops, config);
  return StabilityMetrics{figures.instability, figures.abstractness, figures.distance, hub_concentration(tops, config)};
}

std::map<std::string, double> module_complexity_scores(const std::vector<BuildingBlock>& tops,
                                                       const MetricsConfig& config) {
  const ModulePathSet packages = module_path_set(tops);
  std::map<std::string, double> scores;
  for_each_node(tops, [&](const Node& node) {
    const std::vector<const DependencyReference*> kept = kept_references(node, config, packages);
    std::set<std::string_view> targets;
    for (const DependencyReference* reference : kept) targets.insert(reference->target);
    const double height = subtree_height(node.block->children);
    scores[node.path] =
        0.2 * height + 0.4 * static_cast<double>(targets.size()) + 0.4 * static_cast<double>(kept.size());
  });
  return scores;
}

PackageMetrics package_metrics(const BuildingBlock& package, const MetricsConfig& config) {
  const std::vector<BuildingBlock> alone{package};
  PackageMetrics metrics;
  metrics.name = package.name;
  metrics.coupling = compute_coupling_metrics(alone, config);
  metrics.cohesion = compute_cohesion_metrics(alone, config);
  metrics.complexity = complexity_metrics(alone, config);
  metrics.stability = stability_metrics(alone, config);
  metrics.lines = package.lines_of_code.value_or(0);
  metrics.module_count = count_blocks_below(package.children);
  return metrics;
}

std::vector<PackageMetrics> collect_package_metrics(const std::vector<const BuildingBlock*>& packages,
                                                    const MetricsConfig& config) {
  std::vector<PackageMetrics> out;
  out.reserve(packages.size());
  for (const BuildingBlock* package : packages) out.push_back(package_metrics(*package, config));
  return out;
}

}  // namespace velkor::metrics
