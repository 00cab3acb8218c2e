#include "scanner/javascript/import_resolution.h"

#include <sys/stat.h>

#include <array>
#include <optional>
#include <vector>

#include "scanner/common/text_helpers.h"

namespace velkor::scanner::javascript {
namespace {

bool ends_with(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// Calls `visit(piece)` on each piece of `text` between separators, empty
// pieces included, in order.
template <typename Visit>
void for_each_piece(std::string_view text, std::string_view separator, const Visit& visit) {
  std::size_t start = 0;
  while (true) {
    std::size_t at = text.find(separator, start);
    if (at == std::string_view::npos) break;
    visit(text.substr(start, at - start));
    start = at + separator.size();
  }
  visit(text.substr(start));
}

// The text without one known source extension (see strip_source_extension).
std::string_view source_stem(std::string_view text) {
  for (std::string_view suffix : {".svelte.ts", ".svelte.js"}) {
    if (ends_with(text, suffix)) return text.substr(0, text.size() - 10);
  }
  if (ends_with(text, ".svelte")) return text.substr(0, text.size() - 7);
  for (std::string_view suffix : {".vue", ".tsx", ".jsx", ".mts", ".mjs"}) {
    if (ends_with(text, suffix)) return text.substr(0, text.size() - 4);
  }
  for (std::string_view suffix : {".ts", ".js"}) {
    if (ends_with(text, suffix)) return text.substr(0, text.size() - 3);
  }
  return text;
}

// `segment` appended to `path` as std::filesystem::path's operator/= appends
// it on POSIX: an absolute segment replaces the path, a separator comes
// between them unless the path is empty or already ends with one.
void append_path_segment(std::string& path, std::string_view segment) {
  if (segment.starts_with('/')) {
    path.assign(segment);
    return;
  }
  if (!path.empty() && path.back() != '/') path += '/';
  path.append(segment);
}

// The tests std::filesystem::is_directory and is_regular_file make (links
// followed, an error is a no), on the path's text without building a path.
bool is_directory_at(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool is_regular_file_at(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

const WorkspacePackages& packages_of(const FileParseContext& context) {
  static const WorkspacePackages kNone;
  return context.workspace_packages != nullptr ? *context.workspace_packages : kNone;
}

// A module path inside a package with the name the import brings in when the
// statement names nothing itself.
struct Resolution {
  std::string target;
  std::optional<std::string> module_path;
  std::string derived_name;
};

// Import paths of the own package (relative and alias) all end the same way.
Resolution own_module(std::string module_path, const FileParseContext& context) {
  std::string resolved = resolve_index_module(module_path, context.package_dir);
  std::string name = last_module_segment(resolved);
  return {context.package_name, std::move(resolved), std::move(name)};
}

// Aliases and subpaths name modules without the "src" that the package scan
// flattens away (@/stores/cart for src/stores/cart/index.ts), so the index
// probe looks in the package directory and then in its src directory.
std::string resolve_alias_index_module(const std::string& module_path, const std::filesystem::path& dir) {
  std::string resolved = resolve_index_module(module_path, dir);
  if (resolved != module_path || module_path.empty()) return resolved;
  return resolve_index_module(module_path, dir / "src");
}

Resolution own_alias_module(std::string module_path, const FileParseContext& context) {
  std::string resolved = resolve_alias_index_module(module_path, context.package_dir);
  std::string name = last_module_segment(resolved);
  return {context.package_name, std::move(resolved), std::move(name)};
}

// A subpath of a workspace package ("utils/format.ts" of shared) reads like an
// alias: extension off, "/" to "::", index probe in that package's directory.
Resolution workspace_subpath(std::string package, std::string_view rest, const std::filesystem::path& dir) {
  std::string module_path =
      resolve_alias_index_module(replace_all(strip_source_extension(rest), "/", "::"), dir);
  std::string name = last_module_segment(module_path);
  return {std::move(package), std::move(module_path), std::move(name)};
}

Resolution resolve(std::string_view s, const FileParseContext& context) {
  if (s.starts_with(".")) {
    return own_module(resolve_relative_specifier(s, context.module_path), context);
  }
  if (s == "$lib") return {context.package_name, std::string("lib::index"), "default"};
  if (s.starts_with("$lib/")) return own_alias_module(resolve_lib_alias(s.substr(5)), context);
  if (s.starts_with("~/") || s.starts_with("@/")) {
    return own_alias_module(replace_all(strip_source_extension(s.substr(2)), "/", "::"), context);
  }

  const WorkspacePackages& packages = packages_of(context);
  std::string package;
  std::optional<std::string_view> rest;
  bool scoped = s.starts_with("@");
  if (scoped) {
    // @scope/name/rest: at most three pieces, the third keeps its slashes.
    std::size_t first = s.find('/');
    if (first == std::string_view::npos) return {std::string(s), std::nullopt, "default"};
    std::size_t second = s.find('/', first + 1);
    package = std::string(s.substr(0, second));
    if (second != std::string_view::npos) rest = s.substr(second + 1);
  } else if (std::size_t slash = s.find('/'); slash != std::string_view::npos) {
    package = std::string(s.substr(0, slash));
    rest = s.substr(slash + 1);
  } else {
    package = std::string(s);
  }

  auto found = packages.find(package);
  if (found != packages.end()) {
    if (rest) return workspace_subpath(std::move(package), *rest, found->second);
    return {std::move(package), std::string("index"), "default"};
  }
  std::string name = scoped && rest ? std::string(*rest) : std::string("default");
  return {std::move(package), std::nullopt, std::move(name)};
}

}  // namespace

std::string strip_source_extension(std::string_view text) { return std::string(source_stem(text)); }

DependencyReference resolve_import(std::string_view specifier, const FileParseContext& context) {
  Resolution r = resolve(specifier, context);
  return DependencyReference(std::move(r.target), std::move(r.module_path), std::move(r.derived_name));
}

DependencyReference resolve_named_import(std::string_view specifier, std::string_view name,
                                         const FileParseContext& context) {
  Resolution r = resolve(specifier, context);
  return DependencyReference(std::move(r.target), std::move(r.module_path), std::string(name));
}

std::string resolve_relative_specifier(std::string_view specifier, std::string_view importing_module_path) {
  const std::string_view target = source_stem(specifier);

  // ui::src::components::Card -> base segments src, components.
  std::vector<std::string_view> segments;
  segments.reserve(8);
  std::size_t first = importing_module_path.find("::");
  if (first != std::string_view::npos) {
    std::string_view inside = importing_module_path.substr(first + 2);
    std::size_t last = inside.rfind("::");
    if (last != std::string_view::npos) {
      for_each_piece(inside.substr(0, last), "::", [&](std::string_view piece) { segments.push_back(piece); });
    }
  }

  for_each_piece(target, "/", [&](std::string_view piece) {
    if (piece.empty() || piece == ".") return;
    if (piece == "..") {
      if (!segments.empty()) segments.pop_back();
      return;
    }
    segments.push_back(piece);
  });

  std::string joined;
  for (std::size_t i = 0; i < segments.size(); ++i) {
    if (i > 0) joined += "::";
    joined += segments[i];
  }
  return joined;
}

std::string resolve_lib_alias(std::string_view rest) {
  return "lib::" + replace_all(strip_source_extension(rest), "/", "::");
}

std::string resolve_index_module(std::string_view module_path, const std::filesystem::path& package_dir) {
  // The directory is built segment by segment, so a segment can neither make
  // the path absolute nor climb out of the package ("@/../../etc" is never
  // probed). Empty segments add nothing, as in "a//b".
  // Room for the segments, each with its separator, and then a file name.
  std::string candidate;
  candidate.reserve(package_dir.native().size() + module_path.size() + 16);
  candidate.assign(package_dir.native());
  bool below_package = false;
  bool climbs = false;
  for_each_piece(module_path, "::", [&](std::string_view segment) {
    if (segment == "..") climbs = true;
    if (climbs || segment.empty() || segment == ".") return;
    append_path_segment(candidate, segment);
    below_package = true;
  });
  if (climbs) return std::string(module_path);

  if (!is_directory_at(candidate)) return std::string(module_path);
  // A source file of that name comes first, as TypeScript and Node resolve
  // it: ./drawer is drawer.ts even beside a drawer/ with an index.
  static constexpr std::array<std::string_view, 7> kSourceExtensions = {".ts",  ".js",     ".tsx", ".jsx",
                                                                        ".mjs", ".svelte", ".vue"};
  std::string file;
  file.reserve(candidate.capacity());
  if (below_package) {
    for (std::string_view extension : kSourceExtensions) {
      file.assign(candidate).append(extension);
      if (is_regular_file_at(file)) return std::string(module_path);
    }
  }
  static constexpr std::array<std::string_view, 7> kIndexFiles = {
      "index.ts", "index.js", "index.tsx", "index.jsx", "index.mjs", "index.svelte", "index.vue"};
  for (std::string_view name : kIndexFiles) {
    file.assign(candidate);
    append_path_segment(file, name);
    if (is_regular_file_at(file)) {
      // An import of the package directory itself names its index module:
      // "index", not "::index".
      if (module_path.empty()) return "index";
      return std::string(module_path) + "::index";
    }
  }
  return std::string(module_path);
}

std::string last_module_segment(std::string_view module_path) {
  std::size_t at = module_path.rfind("::");
  if (at == std::string_view::npos) return std::string(module_path);
  return std::string(module_path.substr(at + 2));
}

}  // namespace velkor::scanner::javascript
