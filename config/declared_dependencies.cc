#include "config/declared_dependencies.h"

#include <utility>

#include "config/config_load.h"
#include "model/block_lookup.h"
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

std::string underscored(std::string_view name) {
  std::string out(name);
  for (char& c : out) {
    if (c == '-') c = '_';
  }
  return out;
}

bool package_name_matches(std::string_view a, std::string_view b) { return underscored(a) == underscored(b); }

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

Result<ResolvedEndpoint> resolve_declared_endpoint(const std::vector<BuildingBlock>& roots,
                                                   const ModulePath& segments) {
  if (segments.empty()) return Err("empty path");
  std::vector<const BuildingBlock*> packages;
  for (const BuildingBlock& root : roots) collect_module_blocks(root, packages);

  const BuildingBlock* package = nullptr;
  for (const BuildingBlock* candidate : packages) {
    if (!package_name_matches(candidate->name, segments.front())) continue;
    if (package != nullptr) return Err("more than one package is named `" + segments.front() + "`");
    package = candidate;
  }
  if (package == nullptr) return Err("no package `" + segments.front() + "`");

  ResolvedEndpoint resolved{{package->name}, package};
  if (segments.size() == 1) {
    // The package's root module, in this order of preference.
    for (const std::string_view wanted : {std::string_view("lib"), std::string_view("main"),
                                          std::string_view(package->name)}) {
      for (const BuildingBlock& child : package->children) {
        if (child.name == wanted) {
          resolved.names.push_back(child.name);
          resolved.block = &child;
          return resolved;
        }
      }
    }
    return resolved;
  }
  for (std::size_t i = 1; i < segments.size(); ++i) {
    const BuildingBlock* next = nullptr;
    for (const BuildingBlock& child : resolved.block->children) {
      if (child.name == segments[i]) {
        next = &child;
        break;
      }
    }
    if (next == nullptr) {
      std::string message = "`";
      message += join(resolved.names, "::");
      message += "` has no module `" + segments[i] + "`";
      return Err(std::move(message));
    }
    resolved.names.push_back(next->name);
    resolved.block = next;
  }
  return resolved;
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
  for (const DeclaredDependency& declaration : declarations) {
    Result<ResolvedEndpoint> from = resolve_declared_endpoint(roots, declaration.from);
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
    Result<ResolvedEndpoint> to = resolve_declared_endpoint(roots, declaration.to);
    if (!to.ok()) {
      reject(declaration, "`to`: " + to.error());
      continue;
    }
    if (from->block->language != to->block->language) {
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
    const std::vector<std::string> from_names = std::move(from->names);
    // The tree changes from here on; the resolved blocks are not used again.
    BuildingBlock* block = find_block_mut_by_segments(roots, from_names);
    if (block == nullptr || declared_dependency_list_contains(reference, block->references)) continue;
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
    out += "- " + join(r.declaration.from, "::") + " → " + join(r.declaration.to, "::") + ": " + r.reason + "\n";
  }
  return out;
}

bool is_declared_reference(const DependencyReference& reference) {
  return reference.location && reference.location->line_text.starts_with(kDeclaredStatementPrefix);
}

}  // namespace velkor::config
