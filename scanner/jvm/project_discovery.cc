#include "scanner/jvm/project_discovery.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <optional>
#include <unordered_set>

#include "files/workspace_file.h"
#include "model/escaping.h"
#include "model/log.h"
#include "model/unicode_text.h"
#include "scanner/common/content_cache.h"
#include "scanner/common/dir_walk.h"
#include "scanner/common/parallel.h"
#include "scanner/common/path_components.h"
#include "scanner/common/workspace_files.h"
#include "scanner/jvm/gradle_kotlin_dsl.h"
#include "scanner/jvm/gradle_records.h"
#include "scanner/jvm/gradle_scripts.h"
#include "scanner/jvm/maven_pom.h"

namespace velkor::scanner::jvm {
namespace fs = std::filesystem;
namespace {

constexpr BuildingBlockKind kProjectKind = BuildingBlockKind::Module;  // kind 2

// What differs between the two languages' discovery.
// The two languages read the same files: Kotlin reads Kotlin scripts on
// the Kotlin grammar, Java reads every script with regular expressions,
// and a Groovy script is read with regular expressions by both. A build of
// both languages takes the wider answer of each test.
struct Flavor {
  Language language;
  const char* log_target;
  // Kotlin reads Kotlin scripts on its grammar.
  bool kotlin_grammar;
  // Java also takes a script named after the project's folder.
  bool named_build_script;
  // The source roots that make a folder a Maven module (and a Gradle root
  // project a Java one): Java's, or Java's and Kotlin's.
  bool kotlin_source_root;
  // Kotlin adds a Gradle root project with a build script even without
  // sources of its own.
  bool root_without_sources;
};

Flavor flavor_of(JvmSources sources) {
  switch (sources) {
    case JvmSources::kKotlin:
      return Flavor{Language::Kotlin, "velkor_scanner::kotlin::package_finder", true, false, true, true};
    case JvmSources::kBoth:
      return Flavor{Language::Kotlin, "velkor_scanner::jvm::package_finder", true, true, true, true};
    case JvmSources::kJava:
      break;
  }
  return Flavor{Language::Java, "velkor_scanner::java::package_finder", false, true, false, false};
}

// A manifest read through the safe reader, as UTF-8 text.
Result<std::string> read_manifest(const fs::path& path, const fs::path& root) {
  files::WorkspaceRoot workspace(root);
  Result<std::string> text = read_manifest_text(path, &workspace);
  if (!text.ok()) return text;
  if (!is_valid_utf8(text.value())) return Err(lossy_utf8(path.native()) + ": stream did not contain valid UTF-8");
  return text;
}

// What a build file's text alone gives, kept per text for the life of the
// process: a repeat call reads the same scripts and poms again. Where the
// files are, whether they exist and what stands around them is looked at
// afresh on every call, and so is every warning a file gives.
constexpr std::size_t kBuildFileBudget = std::size_t{16} << 20;

// A script whose parse failed: never kept, so the next call parses it
// again and warns again.
constexpr std::size_t kNotKept = std::numeric_limits<std::size_t>::max() / 2;

std::size_t texts_size(const std::vector<std::string>& texts) {
  std::size_t size = sizeof(texts) + texts.capacity() * sizeof(std::string);
  for (const std::string& text : texts) size += text.capacity();
  return size;
}

// What a settings script names: its includes (nothing when the grammar
// reader could not parse it) and the root project's name.
struct SettingsScript {
  std::optional<std::vector<std::string>> includes;
  std::optional<std::string> root_name;
};

// The texts of a build script's non-test dependencies; nothing when the
// grammar reader could not parse it.
using BuildScript = std::optional<std::vector<std::string>>;

// A pom as read, with the reference texts of its dependencies.
struct PomFile {
  Pom pom;
  std::vector<std::string> dependency_texts;
};

ContentCache<SettingsScript>& settings_scripts() {
  static ContentCache<SettingsScript> cache(kBuildFileBudget);
  return cache;
}

ContentCache<BuildScript>& build_scripts() {
  static ContentCache<BuildScript> cache(kBuildFileBudget);
  return cache;
}

ContentCache<PomFile>& pom_files() {
  static ContentCache<PomFile> cache(kBuildFileBudget);
  return cache;
}

std::shared_ptr<const SettingsScript> read_settings_script(std::string_view text, bool kotlin_script,
                                                           const Flavor& flavor) {
  const char* kind = !kotlin_script ? "settings.gradle" : flavor.kotlin_grammar ? "settings.gradle.kts" : "settings.kts";
  return settings_scripts().get(
      kind, text,
      [&] {
        SettingsScript script;
        if (!kotlin_script) {
          script.includes = parse_settings_gradle_includes(text);
        } else {
          script.includes = flavor.kotlin_grammar ? read_settings_includes(text) : parse_settings_kts_includes(text);
        }
        script.root_name = settings_root_project_name(text);
        return script;
      },
      [](const SettingsScript& script) {
        if (!script.includes) return kNotKept;
        return sizeof(script) + texts_size(*script.includes) + (script.root_name ? script.root_name->capacity() : 0);
      });
}

std::shared_ptr<const BuildScript> read_build_script(std::string_view text, bool grammar) {
  return build_scripts().get(
      grammar ? "build.gradle.kts" : "build.gradle", text,
      [&]() -> BuildScript {
        if (!grammar) return non_test_dependency_texts(parse_gradle_dependency_lines(text));
        std::optional<std::vector<GradleDependency>> dependencies = read_build_dependencies(text);
        if (!dependencies) return std::nullopt;
        return non_test_dependency_texts(*dependencies);
      },
      [](const BuildScript& texts) { return texts ? texts_size(*texts) : kNotKept; });
}

// A pom read as far as the reader follows it; a pom nested deeper than
// that is named in a warning, as what it holds past that point is missed.
// With `warnings`, the warning is added there instead, for the caller to
// give in order.
std::shared_ptr<const PomFile> read_pom_file(std::string_view text, const fs::path& file, const Flavor& flavor,
                                             std::vector<std::string>* warnings = nullptr) {
  std::shared_ptr<const PomFile> read = pom_files().get(
      "pom.xml", text,
      [&] {
        PomFile pom{read_pom(text), {}};
        pom.dependency_texts = pom_dependency_texts(pom.pom);
        return pom;
      },
      [](const PomFile& pom) {
        std::size_t size = sizeof(pom) + texts_size(pom.pom.modules) + texts_size(pom.dependency_texts) +
                           (pom.pom.artifact_id ? pom.pom.artifact_id->capacity() : 0);
        for (const PomDependency& dependency : pom.pom.dependencies) {
          size += sizeof(dependency) + dependency.group_id.capacity() + dependency.artifact_id.capacity();
        }
        return size;
      });
  if (read->pom.too_deep) {
    std::string warning = lossy_utf8(file.native()) + ": elements nested deeper than " + std::to_string(kPomMaxDepth) +
                          " levels; the rest of the pom was not read";
    if (warnings != nullptr) {
      warnings->push_back(std::move(warning));
    } else {
      log::warn(flavor.log_target, warning);
    }
  }
  return read;
}

bool path_exists(const fs::path& path) {
  std::error_code ec;
  return fs::exists(path, ec);
}

// A manifest path as a path below the root with '/' between names, or
// nothing (after a warning) when it is absolute or climbs above the root.
// "" stands for the root itself.
// Gradle includes and Maven modules are paths written by the workspace;
// the scan reads nothing they name outside the workspace root, and says
// so, so a pom naming "../../etc" or "/opt/x" is visible in the log.
std::optional<std::string> relative_inside_root(std::string_view written, const Flavor& flavor) {
  if (is_absolute_path_text(written)) {
    log::warn(flavor.log_target, "Skipping absolute project path " + debug_quoted(written));
    return std::nullopt;
  }
  std::vector<std::string_view> names;
  for (const PathComponent& component : split_path_components(written)) {
    switch (component.kind) {
      case ComponentKind::kNormal:
        names.push_back(component.text);
        break;
      case ComponentKind::kParentDir:
        if (names.empty()) {
          log::warn(flavor.log_target, "Skipping project path outside the workspace " + debug_quoted(written));
          return std::nullopt;
        }
        names.pop_back();
        break;
      case ComponentKind::kCurDir:
        break;
      case ComponentKind::kPrefix:
      case ComponentKind::kRoot:
        log::warn(flavor.log_target, "Skipping absolute project path " + debug_quoted(written));
        return std::nullopt;
    }
  }
  std::string relative;
  for (std::string_view name : names) {
    if (!relative.empty()) relative += '/';
    relative += name;
  }
  return relative;
}

fs::path join_relative(const fs::path& root, const std::string& relative) {
  return relative.empty() ? root : root / relative;
}

// Project names are compared byte for byte.
bool any_named(const std::vector<DiscoveredProject>& projects, const std::string& name) {
  return std::any_of(projects.begin(), projects.end(),
                     [&](const DiscoveredProject& project) { return project.block.name == name; });
}

DiscoveredProject project_block(std::string name, std::string path, fs::path dir, const std::vector<std::string>& texts,
                                Language language) {
  DiscoveredProject project{BuildingBlock(std::move(name), std::move(path), kProjectKind, language), std::move(dir)};
  for (const std::string& text : texts) project.block.references.push_back(DependencyReference::plain(text, text));
  return project;
}

// The name and path of a project `relative` below the root ("" for the
// root, named after its directory unless `root_name` says otherwise).
std::pair<std::string, std::string> project_name_and_path(const fs::path& root, const std::string& relative,
                                                          const std::optional<std::string>& root_name) {
  if (!relative.empty()) return {lossy_utf8(relative), relative};
  return {root_name ? *root_name : root_directory_name(root), std::string()};
}

// The block of the Gradle project `relative` below the root, with its
// non-test dependencies; fails when it has no build script or the script
// cannot be read.
Result<DiscoveredProject> gradle_project(const fs::path& root, const std::string& relative, const Flavor& flavor) {
  fs::path dir = join_relative(root, relative);
  std::optional<fs::path> script;
  if (!flavor.named_build_script) {
    for (const char* name : {"build.gradle.kts", "build.gradle"}) {
      if (entry_exists(dir, name)) {
        script = dir / name;
        break;
      }
    }
    if (!script) return Err("No build.gradle.kts or build.gradle found at " + lossy_utf8(dir.native()));
  } else {
    script = find_gradle_build_file(dir);
    if (!script) return Err("No build.gradle.kts, build.gradle, or <name>.gradle found at " + lossy_utf8(dir.native()));
  }
  Result<std::string> text = read_manifest(*script, root);
  if (!text.ok()) return Err(std::move(text).error());
  const bool kotlin_script = script->extension() == ".kts";
  std::shared_ptr<const BuildScript> texts = read_build_script(*text, flavor.kotlin_grammar && kotlin_script);
  auto [name, path] = project_name_and_path(root, relative, std::nullopt);
  return project_block(std::move(name), std::move(path), std::move(dir),
                       texts->value_or(std::vector<std::string>()), flavor.language);
}

// The block of the Maven module `relative` below the root. The root module
// is named by its artifactId and keeps the root as its folder and "" as
// its path, like a Gradle root project.
Result<DiscoveredProject> maven_project(const fs::path& root, const std::string& relative, const Flavor& flavor,
                                        std::vector<std::string>* warnings = nullptr) {
  fs::path dir = join_relative(root, relative);
  if (!entry_exists(dir, "pom.xml")) return Err("No pom.xml found at " + lossy_utf8(dir.native()));
  Result<std::string> text = read_manifest(dir / "pom.xml", root);
  if (!text.ok()) return Err(std::move(text).error());
  std::shared_ptr<const PomFile> pom = read_pom_file(*text, dir / "pom.xml", flavor, warnings);
  std::optional<std::string> root_name;
  if (pom->pom.artifact_id && !pom->pom.artifact_id->empty()) root_name = pom->pom.artifact_id;
  auto [name, path] = project_name_and_path(root, relative, root_name);
  return project_block(std::move(name), std::move(path), std::move(dir), pom->dependency_texts, flavor.language);
}

bool has_source_root(const fs::path& dir, const Flavor& flavor) {
  return flavor.kotlin_source_root ? has_jvm_source_root(dir) : has_java_source_root(dir);
}

// A build that names one project only: that project's failure is the
// build's.
Result<std::vector<DiscoveredProject>> one_project(Result<DiscoveredProject> project) {
  if (!project.ok()) return Err(std::move(project).error());
  std::vector<DiscoveredProject> projects;
  projects.push_back(std::move(project).value());
  return projects;
}

// A build with a settings script. Included projects that are missing, have
// no script or cannot be read are left out; the root project joins last
// under its settings name, unless a subproject already bears that name.
Result<std::vector<DiscoveredProject>> discover_gradle(const fs::path& root, const fs::path& settings,
                                                       const Flavor& flavor) {
  Result<std::string> text = read_manifest(settings, root);
  if (!text.ok()) return Err(std::move(text).error());
  std::shared_ptr<const SettingsScript> script = read_settings_script(*text, settings.extension() == ".kts", flavor);
  std::vector<std::string> includes = script->includes.value_or(std::vector<std::string>());
  bool root_script = entry_exists(root, "build.gradle.kts") || entry_exists(root, "build.gradle");
  std::vector<DiscoveredProject> projects;
  // An include of ":" names the root itself; the root project is added
  // below, under its own rules.
  std::erase_if(includes, [](const std::string& include) { return include.find_first_not_of(':') == std::string::npos; });
  if (includes.empty()) {
    if (!root_script) return projects;
    return one_project(gradle_project(root, std::string(), flavor));
  }
  std::vector<std::string> relatives;
  for (const std::string& include : includes) {
    std::string written = include.substr(include.find_first_not_of(':'));
    std::replace(written.begin(), written.end(), ':', '/');
    std::optional<std::string> relative = relative_inside_root(written, flavor);
    if (relative && !relative->empty()) relatives.push_back(std::move(*relative));
  }
  // The included projects read on the pool, in the order of the includes.
  projects = map_entries_in_parallel(
      relatives, flavor, [&](const Flavor& each, const std::string& relative) -> std::optional<DiscoveredProject> {
        if (!path_exists(join_relative(root, relative))) return std::nullopt;
        Result<DiscoveredProject> project = gradle_project(root, relative, each);
        if (!project.ok()) return std::nullopt;
        return std::move(project).value();
      });
  bool root_wanted = root_script && (flavor.root_without_sources || has_java_source_root(root));
  if (root_wanted) {
    std::string name = script->root_name.value_or(root_directory_name(root));
    if (!any_named(projects, name)) {
      Result<DiscoveredProject> project = gradle_project(root, std::string(), flavor);
      if (project.ok()) {
        project->block.name = std::move(name);
        projects.push_back(std::move(project).value());
      }
    }
  }
  return projects;
}

// A Maven build: the modules of the root pom that have a pom and a source
// folder, then the root module when it has sources of its own.
Result<std::vector<DiscoveredProject>> discover_maven(const fs::path& root, const Flavor& flavor) {
  Result<std::string> text = read_manifest(root / "pom.xml", root);
  if (!text.ok()) return Err(std::move(text).error());
  std::shared_ptr<const PomFile> pom = read_pom_file(*text, root / "pom.xml", flavor);
  std::vector<DiscoveredProject> projects;
  if (pom->pom.modules.empty()) {
    if (!has_source_root(root, flavor)) return projects;
    return one_project(maven_project(root, std::string(), flavor));
  }
  std::vector<std::string> relatives;
  for (const std::string& module : pom->pom.modules) {
    std::optional<std::string> relative = relative_inside_root(module, flavor);
    if (relative && !relative->empty()) relatives.push_back(std::move(*relative));
  }
  // The modules read on the pool, in the order of the list; a module's
  // warnings (a pom nested too deep) wait for those before it.
  struct Module {
    Result<DiscoveredProject> project;
    std::vector<std::string> warnings;
  };
  std::vector<Module> modules = map_entries_in_parallel(
      relatives, flavor, [&](const Flavor& each, const std::string& relative) -> std::optional<Module> {
        fs::path dir = join_relative(root, relative);
        if (!path_exists(dir) || !entry_exists(dir, "pom.xml") || !has_source_root(dir, each)) return std::nullopt;
        std::vector<std::string> warnings;
        Result<DiscoveredProject> project = maven_project(root, relative, each, &warnings);
        return Module{std::move(project), std::move(warnings)};
      });
  for (Module& module : modules) {
    for (const std::string& warning : module.warnings) log::warn(flavor.log_target, warning);
    if (module.project.ok()) projects.push_back(std::move(module.project).value());
  }
  if (has_source_root(root, flavor)) {
    Result<DiscoveredProject> project = maven_project(root, std::string(), flavor);
    if (project.ok() && !any_named(projects, project->block.name)) projects.push_back(std::move(project).value());
  }
  return projects;
}

}  // namespace

void forget_read_build_files() {
  settings_scripts().clear();
  build_scripts().clear();
  pom_files().clear();
}

bool has_java_source_root(const fs::path& dir) {
  for (const char* candidate : {"src/main/java", "src/main", "src"}) {
    if (is_directory_followed(dir / candidate)) return true;
  }
  return false;
}

bool has_jvm_source_root(const fs::path& dir) {
  return is_directory_followed(dir / "src/main/kotlin") || has_java_source_root(dir);
}

std::string root_directory_name(const fs::path& root) {
  std::vector<PathComponent> components = split_path_components(root.native());
  if (components.empty() || components.back().kind != ComponentKind::kNormal) return "root";
  std::string_view name = components.back().text;
  if (!is_valid_utf8(name)) return "root";
  return std::string(name);
}

JvmSources jvm_sources_of(Language language) {
  return language == Language::Kotlin ? JvmSources::kKotlin : JvmSources::kJava;
}

Result<std::vector<DiscoveredProject>> discover_jvm_projects(const fs::path& root, Language language) {
  return discover_jvm_projects(root, jvm_sources_of(language));
}

Result<std::vector<DiscoveredProject>> discover_jvm_projects(const fs::path& root, JvmSources sources) {
  const Flavor flavor = flavor_of(sources);
  if (entry_exists(root, "settings.gradle.kts")) return discover_gradle(root, root / "settings.gradle.kts", flavor);
  if (entry_exists(root, "settings.gradle")) return discover_gradle(root, root / "settings.gradle", flavor);
  if (entry_exists(root, "pom.xml")) return discover_maven(root, flavor);
  if (entry_exists(root, "build.gradle.kts") || entry_exists(root, "build.gradle")) {
    return one_project(gradle_project(root, std::string(), flavor));
  }
  return Err("No settings.gradle.kts, settings.gradle, build.gradle.kts, or pom.xml found at " +
             lossy_utf8(root.native()));
}

}  // namespace velkor::scanner::jvm
