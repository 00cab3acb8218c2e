#include "config/declared_dependencies.h"

#include <functional>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "config/config_load.h"
#include "model/block_lookup.h"
#include "model/escaping.h"
#include "model/language.h"

namespace velkor::config {

namespace {

std::string join(const std::vector<std::string>& segments, std::string_view separator) {
  std::string out;
  for (std::size_t i = 0; i < segments.size(); ++i) {
    if (i > 0) out += separator;
    out += segments[i];
  }
  return out;
}


// "declared: web -> billing-api::client via events (nightly export)", the
// endpoints as the declaration writes them.
std::string declared_statement(const DeclaredDependency& d) {
  std::string out(kDeclaredStatementPrefix);
  out += join(d.from, "::");
  out += " -> ";
  out += join(d.to, "::");
  if (d.via) out += " via " + *d.via;
  if (d.description) out += " (" + *d.description + ")";
  return out;
}

}  // namespace

namespace {

// What resolving many endpoints in one tree shares, so that each costs its
// own length and not the size of the tree: the packages by normalized
// name, and each block's children by name, both indexed the first time they
// are needed. Pointers stay valid while no child list of the tree changes
// (adding references does not change one).
class EndpointIndex {
 public:
  explicit EndpointIndex(const std::vector<BuildingBlock>& roots) {
    std::vector<const BuildingBlock*> packages;
    const bool several_languages = !language_roots(roots).empty();
    for (std::size_t i = 0; i < roots.size(); ++i) {
      const std::size_t before = packages.size();
      collect_module_blocks(roots[i], packages);
      for (std::size_t p = before; p < packages.size(); ++p) scan_of_[packages[p]] = several_languages ? i : 0;
    }
    for (const BuildingBlock* package : packages) {
      auto [slot, fresh] = packages_.try_emplace(underscore_form(package->name), package);
      if (!fresh) slot->second = nullptr;  // more than one: ambiguous
    }
  }

  // Whether the packages the two endpoints lie in came from one scan: the
  // same language root of a multi-language workspace, or any two packages
  // of a workspace without language roots.
  bool same_scan(const ResolvedEndpoint& a, const ResolvedEndpoint& b) const {
    return scan_of(a) == scan_of(b);
  }

  Result<ResolvedEndpoint> resolve(const ModulePath& segments) {
    if (segments.empty()) return Err("empty path");
    const auto found = packages_.find(underscore_form(segments.front()));
    if (found == packages_.end()) return Err("no package `" + segments.front() + "`");
    if (found->second == nullptr) return Err("more than one package is named `" + segments.front() + "`");
    const BuildingBlock* package = found->second;

    ResolvedEndpoint resolved{{package->name}, package};
    if (segments.size() == 1) {
      // The package's root module, in this order of preference.
      for (const std::string_view wanted : {std::string_view("lib"), std::string_view("main"),
                                            std::string_view(package->name)}) {
        if (const BuildingBlock* child = child_named(*package, wanted)) {
          resolved.names.push_back(child->name);
          resolved.block = child;
          package_of_[child] = package;
          return resolved;
        }
      }
      return resolved;
    }
    for (std::size_t i = 1; i < segments.size(); ++i) {
      const BuildingBlock* next = child_named(*resolved.block, segments[i]);
      if (next == nullptr) {
        std::string message = "`";
        message += join(resolved.names, "::");
        message += "` has no module `" + segments[i] + "`";
        return Err(std::move(message));
      }
      resolved.names.push_back(next->name);
      resolved.block = next;
    }
    package_of_[resolved.block] = package;
    return resolved;
  }

 private:
  // The first child of that name, as a walk of the list in order finds it.
  const BuildingBlock* child_named(const BuildingBlock& block, std::string_view name) {
    if (block.children.size() < 8) {
      for (const BuildingBlock& child : block.children) {
        if (child.name == name) return &child;
      }
      return nullptr;
    }
    auto [slot, fresh] = children_.try_emplace(&block);
    if (fresh) {
      for (const BuildingBlock& child : block.children) slot->second.try_emplace(child.name, &child);
    }
    const auto it = slot->second.find(name);
    return it == slot->second.end() ? nullptr : it->second;
  }

  struct NameHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
  };
  using ChildIndex = std::unordered_map<std::string, const BuildingBlock*, NameHash, std::equal_to<>>;

  std::size_t scan_of(const ResolvedEndpoint& endpoint) const {
    const auto found = package_of_.find(endpoint.block);
    const BuildingBlock* package = found == package_of_.end() ? endpoint.block : found->second;
    const auto scan = scan_of_.find(package);
    return scan == scan_of_.end() ? 0 : scan->second;
  }

  std::unordered_map<std::string, const BuildingBlock*> packages_;
  std::unordered_map<const BuildingBlock*, ChildIndex> children_;
  // Each package's top-level block (0 for all without language roots).
  std::unordered_map<const BuildingBlock*, std::size_t> scan_of_;
  // The package each resolved block lies in.
  std::unordered_map<const BuildingBlock*, const BuildingBlock*> package_of_;
};

// The fields that make two references the same for a declaration (target,
// symbol, module path), as one key; each part carries its length.
std::string reference_key(const DependencyReference& reference) {
  std::string key;
  const auto part = [&key](std::string_view text) {
    key += std::to_string(text.size());
    key += ':';
    key += text;
  };
  part(reference.target);
  part(reference.symbol);
  if (reference.module_path) part(*reference.module_path); else key += '-';
  return key;
}

}  // namespace

Result<ResolvedEndpoint> resolve_declared_endpoint(const std::vector<BuildingBlock>& roots,
                                                   const ModulePath& segments) {
  return EndpointIndex(roots).resolve(segments);
}

BuildingBlock* find_block_mut_by_segments(std::vector<BuildingBlock>& blocks, const std::vector<std::string>& names) {
  if (names.empty()) return nullptr;
  // One frame per block list being walked; a group's children are walked
  // before the blocks after the group. A package of the right name that
  // lacks the path ends the walk of its own list, and the walk goes on with
  // the list above it.
  struct Frame {
    std::vector<BuildingBlock>* list;
    std::size_t next;
  };
  std::vector<Frame> stack{{&blocks, 0}};
  while (!stack.empty()) {
    Frame& frame = stack.back();
    if (frame.next >= frame.list->size()) {
      stack.pop_back();
      continue;
    }
    BuildingBlock& block = (*frame.list)[frame.next++];
    if (block.kind == BuildingBlockKind::Group) {
      stack.push_back({&block.children, 0});
      continue;
    }
    if (block.name != names.front()) continue;
    BuildingBlock* current = &block;
    for (std::size_t i = 1; i < names.size() && current != nullptr; ++i) {
      BuildingBlock* child = nullptr;
      for (BuildingBlock& c : current->children) {
        if (c.name == names[i]) {
          child = &c;
          break;
        }
      }
      current = child;
    }
    if (current != nullptr) return current;
    stack.pop_back();
  }
  return nullptr;
}

std::vector<RejectedDeclaration> apply_declared_dependencies(std::vector<BuildingBlock>& roots,
                                                             const std::vector<DeclaredDependency>& declarations,
                                                             std::string_view source_file) {
  std::vector<RejectedDeclaration> rejected;
  const auto reject = [&](const DeclaredDependency& d, std::string reason) {
    rejected.push_back(RejectedDeclaration{d, std::move(reason)});
  };
  // Work linear in the declarations: endpoints resolve through one index,
  // and each block's references are looked up by key, not by a walk of a
  // list that grows with every declaration.
  EndpointIndex index(roots);
  std::unordered_map<const BuildingBlock*, std::unordered_set<std::string>> present;
  for (const DeclaredDependency& declaration : declarations) {
    Result<ResolvedEndpoint> from = index.resolve(declaration.from);
    if (!from.ok()) {
      reject(declaration, "`from`: " + from.error());
      continue;
    }
    if (from->names.size() == 1) {
      const std::string& package = from->names.front();
      reject(declaration, "`from`: `" + package + "` has no root module (lib, main or `" + package +
                              "`), name a module inside it");
      continue;
    }
    Result<ResolvedEndpoint> to = index.resolve(declaration.to);
    if (!to.ok()) {
      reject(declaration, "`to`: " + to.error());
      continue;
    }
    // Java and Kotlin sources of one build are one workspace; blocks of
    // the two languages in separate scans are not.
    const Language from_language = from->block->language;
    const Language to_language = to->block->language;
    const bool one_build = built_together(from_language, to_language) && index.same_scan(*from, *to);
    if (from_language != to_language && !one_build) {
      reject(declaration, "`from` is " + std::string(display_name(from->block->language)) + " and `to` is " +
                              std::string(display_name(to->block->language)) +
                              ": dependencies between languages are not supported yet");
      continue;
    }

    DependencyReference reference;
    reference.target = to->names.front();
    reference.symbol = declaration.via.value_or("declared");
    if (to->names.size() > 1) {
      reference.module_path = join(std::vector<std::string>(to->names.begin() + 1, to->names.end()), "::");
    }
    // The block was found in `roots`, which is ours to change; only its
    // reference list grows, so every pointer of the index stays valid.
    BuildingBlock* block = const_cast<BuildingBlock*>(from->block);
    auto [keys, fresh] = present.try_emplace(block);
    if (fresh) {
      for (const DependencyReference& existing : block->references) keys->second.insert(reference_key(existing));
    }
    if (!keys->second.insert(reference_key(reference)).second) continue;  // already there
    reference.location = SourceLocation{std::string(source_file), declared_statement(declaration), 1};
    block->references.push_back(std::move(reference));
  }
  return rejected;
}

std::vector<RejectedDeclaration> apply_config_declared_dependencies(std::vector<BuildingBlock>& roots,
                                                                    const std::filesystem::path& workspace,
                                                                    const ConfigFile* config) {
  if (config == nullptr || config->dependencies.empty()) return {};
  std::string source_file = config_file_name(ConfigFormat::Yaml);
  if (const std::optional<std::filesystem::path> found = find_config_file(workspace)) {
    const std::string name = found->filename().string();
    if (!name.empty()) source_file = name;
  }
  return apply_declared_dependencies(roots, config->dependencies, source_file);
}

std::string render_declared_dependency_problems(const std::vector<RejectedDeclaration>& rejected) {
  if (rejected.empty()) return {};
  std::string out = "\n## Declared dependencies not added\n";
  for (const RejectedDeclaration& r : rejected) {
    // The names and the reason quote the configuration: shown escaped, so
    // none of them starts a line of the report.
    out += "- " + escape_control_characters(join(r.declaration.from, "::")) + " → " +
           escape_control_characters(join(r.declaration.to, "::")) + ": " + escape_control_characters(r.reason) + "\n";
  }
  return out;
}

bool is_declared_reference(const DependencyReference& reference) {
  return reference.location && reference.location->line_text.starts_with(kDeclaredStatementPrefix);
}

}  // namespace velkor::config
