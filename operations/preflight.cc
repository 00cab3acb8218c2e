/*
 * Answers questions about a planned dependency or a block, and can record a declared dependency in
 * the configuration file. Functions that take a WorkspaceQuery load the workspace and work on its
 * block tree; those that take a plain path read the configuration alone and treat names as layers
 * or module paths. A failed step returns its error at once, and where an answer has text, it is
 * rendered from the finished value. run_declare_dependency is the one that edits the
 * configuration, and it does so only after the names resolved and a trial on the loaded tree was
 * accepted.
 */
#include "operations/preflight.h"

#include <cerrno>
#include <cstring>
#include <system_error>

#include "config/config_load.h"
#include "config/config_write.h"
#include "config/declared_dependencies.h"
#include "config/effective_config.h"
#include "core/cycles/cycle_check.h"
#include "model/block_lookup.h"
#include "model/escaping.h"
#include "model/text_split.h"
#include "model/unicode_text.h"
#include "core/validation/concat.h"
#include "core/validation/verdict_text.h"
#include "operations/workspace_loading.h"

namespace velkor::operations {

using validation::BlockContext;
using validation::build_block_context;
using validation::check_dependency_rule;
using validation::collect_dependency_evidence;
using validation::concat;
using validation::DependencyEvidence;
using validation::DependencyVerdict;
using validation::find_block_placement;
using validation::LayerPlacement;
using validation::render_cycle_check;
using validation::render_dependency_evidence;
using validation::render_placement_report;
using validation::render_rule_verdict;

namespace {


// The reverse of split_segments for ordinary names: the segments `apps` and `web` give
// `apps::web`. An empty path gives an empty string.
std::string join_segments(const ModulePath& path) {
  std::string text;
  for (std::size_t i = 0; i < path.size(); ++i) {
    if (i > 0) text += "::";
    text += path[i];
  }
  return text;
}

// The result can be empty, so code that takes raw user text has to check for that, as
// resolve_rule_endpoint does.
ModulePath split_segments(std::string_view text) { return collect_trimmed_parts(text, "::"); }

Result<LoadedWorkspace, WorkspaceLoadError> load(const WorkspaceQuery& query) {
  return load_workspace(query.path, query.language, query.ignore_paths);
}

Result<std::string, WorkspaceLoadError> resolve(const LoadedWorkspace& loaded, const WorkspaceQuery& query,
                                                std::string_view text) {
  return resolve_block_name(loaded.roots, query.path.string(), text);
}

// `via` is part of the identity: the same two ends with another `via` make a separate declaration.
// Two absent values are equal, while an absent one differs from an empty string.
bool same_declaration(const DeclaredDependency& a, const DeclaredDependency& b) {
  return a.from == b.from && a.to == b.to && a.via == b.via;  // the description does not count
}

}  // namespace

// Makes a file name fit to print in an answer: valid UTF-8 is copied through, and what cannot be
// decoded becomes the replacement character U+FFFD. A name made of `a`, the byte 0xFF and `b`
// comes out as `a`, U+FFFD, `b`.
std::string config_file_display_name(const std::filesystem::path& path) {
  // A path that ends in a separator has no file name, so the whole path is shown instead of an
  // empty string.
  const std::string raw = path.has_filename() ? path.filename().string() : path.string();
  std::string text;
  text.reserve(raw.size());
  std::size_t pos = 0;
  while (pos < raw.size()) {
    const std::size_t start = pos;
    // Decoding moves `pos` past what it read, so the bytes from `start` to `pos` belong to this
    // character. The loop relies on that step to reach the end.
    const char32_t c = decode_utf8_at(raw, pos);
    // U+FFFD is both the decoder's answer for bad input and a character that a name may really
    // contain. The three-byte comparison tells a real one, which is copied like any other
    // character, from a failed decode.
    if (c == 0xFFFD && !(pos - start == 3 && raw.compare(start, 3, "\xEF\xBF\xBD") == 0)) {
      text += "\xEF\xBF\xBD";  // a byte that starts no valid sequence
    } else {
      text.append(raw, start, pos - start);
    }
  }
  return text;
}

// Shares its error kind with failures to read the configuration; the `saving: ` prefix is what
// tells the two apart in the message.
WorkspaceLoadError config_save_error(std::string_view text) {
  return WorkspaceLoadError::config_load(concat({"saving: ", text}));
}

Result<EffectiveConfig, WorkspaceLoadError> load_merged_config(const std::filesystem::path& path) {
  Result<std::optional<ConfigFile>, config::ConfigLoadError> loaded = config::load_workspace_config(path);
  if (!loaded.ok()) return Err(WorkspaceLoadError::config_load(loaded.error().display()));
  // A workspace without a configuration file is not an error: callers get a default
  // EffectiveConfig and carry on with it.
  if (!loaded.value()) return EffectiveConfig{};
  return loaded.value()->merged_config();
}

// Layer names win over module paths. A layer `ui` with the paths `apps::web` and `apps::admin`
// resolves to `apps::web` alone; `apps::web` typed directly, with no layer of that name, is split
// into its segments. Whether a block exists at the path is not checked here.
Result<ModulePath, WorkspaceLoadError> resolve_rule_endpoint(const std::vector<Layer>& layers, std::string_view text) {
  for (const Layer& layer : layers) {
    // The comparison is exact, so case and surrounding spaces count. The first layer with the name
    // decides, and the loop never goes on to a second one.
    if (layer.name != text) continue;
    // Only the first path is looked at. If it is empty, the layer is refused even when later paths
    // are not.
    if (!layer.workspace_paths.empty() && !layer.workspace_paths.front().empty()) {
      return layer.workspace_paths.front();
    }
    return Err(WorkspaceLoadError::other(
        concat({"Layer `", escape_control_characters(text), "` has no workspace paths, so it cannot be resolved."})));
  }
  ModulePath segments = split_segments(text);
  if (segments.empty()) {
    return Err(
        WorkspaceLoadError::other(concat({"`", escape_control_characters(text),
                                          "` is not a valid workspace path (expected something like `apps::web`)."})));
  }
  return segments;
}

// Combines two independent checks on the resolved names, the dependency rules and the search for a
// loop, into one yes or no. Both names are resolved against the loaded tree first, so a name that
// does not resolve gives an error and not a verdict.
Result<ImportVerdict, WorkspaceLoadError> run_check_import(const WorkspaceQuery& query, std::string_view from,
                                                           std::string_view to) {
  Result<LoadedWorkspace, WorkspaceLoadError> loaded = load(query);
  if (!loaded.ok()) return Err(std::move(loaded).error());
  const LoadedWorkspace& ws = loaded.value();
  Result<std::string, WorkspaceLoadError> resolved_from = resolve(ws, query, from);
  if (!resolved_from.ok()) return Err(std::move(resolved_from).error());
  Result<std::string, WorkspaceLoadError> resolved_to = resolve(ws, query, to);
  if (!resolved_to.ok()) return Err(std::move(resolved_to).error());

  ImportVerdict verdict;
  verdict.from = std::move(resolved_from).value();
  verdict.to = std::move(resolved_to).value();
  // The configuration is chosen for the importing side, `from`; the target has no say in which
  // rules apply.
  const EffectiveConfig config =
      config::config_for_module(ws.roots, ws.config ? &*ws.config : nullptr, query.language, verdict.from);
  // Without rules the verdict stays empty, which is not the same as allowed: the heading and the
  // text below depend on that difference.
  if (!config.rules.empty()) {
    verdict.rule_verdict = check_dependency_rule(config, split_segments(verdict.from), split_segments(verdict.to));
  }
  // The loop check runs even when a rule already denies: both reasons show.
  verdict.cycle = cycles::find_cycle_path(ws.roots, verdict.from, verdict.to);
  // Either check can deny on its own. An import that the rules allow but that closes a loop is
  // denied; with no rules configured, the loop check alone decides.
  verdict.allowed = !verdict.cycle.closes_loop && (!verdict.rule_verdict || verdict.rule_verdict->allowed);

  std::string_view word = "DENIED — do not add this import";
  if (verdict.allowed) word = verdict.rule_verdict ? "ALLOWED" : "ALLOWED (no dependency rules configured; cycle check only)";
  const std::string rule_part = verdict.rule_verdict ? render_rule_verdict(*verdict.rule_verdict, verdict.from, verdict.to)
                                                     : concat({kNoRulesNote, "\n"});
  // The answer shows the resolved names, not the text as it was typed, so the reader sees which
  // blocks were compared.
  verdict.text =
      concat({"# ", word, ": ", escape_control_characters(verdict.from), " → ", escape_control_characters(verdict.to),
              "\n\n", rule_part, "\n", render_cycle_check(verdict.cycle, verdict.from, verdict.to)});
  return verdict;
}

// Judges by the configuration alone, without loading the tree. The ends can therefore be layer
// names or modules that do not exist yet, and no loop check is made.
Result<Answer<DependencyVerdict>, WorkspaceLoadError> run_check_dependency(const std::filesystem::path& path,
                                                                           std::string_view from,
                                                                           std::string_view to) {
  Result<EffectiveConfig, WorkspaceLoadError> config = load_merged_config(path);
  if (!config.ok()) return Err(std::move(config).error());
  Result<ModulePath, WorkspaceLoadError> from_path = resolve_rule_endpoint(config->layers, from);
  if (!from_path.ok()) return Err(std::move(from_path).error());
  Result<ModulePath, WorkspaceLoadError> to_path = resolve_rule_endpoint(config->layers, to);
  if (!to_path.ok()) return Err(std::move(to_path).error());

  Answer<DependencyVerdict> answer{check_dependency_rule(config.value(), from_path.value(), to_path.value()), {}};
  // The text repeats the names as typed, while the verdict was reached on the resolved paths. A
  // question about a layer is thus answered in terms of that layer.
  answer.text = render_rule_verdict(answer.value, from, to);
  // The note follows the verdict, so that an answer reached without any rules is not mistaken for
  // one that a rule gave.
  if (config->rules.empty()) answer.text += concat({"\n", kNoRulesNote, "\n"});
  return answer;
}

Result<Answer<cycles::CycleVerdict>, WorkspaceLoadError> run_would_create_cycle(const WorkspaceQuery& query,
                                                                                std::string_view from,
                                                                                std::string_view to) {
  Result<LoadedWorkspace, WorkspaceLoadError> loaded = load(query);
  if (!loaded.ok()) return Err(std::move(loaded).error());
  // The names go to the search as typed, without the resolve step that run_check_import uses, so
  // callers should pass block names as the tree has them.
  Answer<cycles::CycleVerdict> answer{cycles::find_cycle_path(loaded->roots, from, to), {}};
  answer.text = render_cycle_check(answer.value, from, to);
  return answer;
}

// Both ends must resolve in the loaded tree before evidence is gathered. They are then split into
// segments, the form that the collector takes.
Result<Answer<DependencyEvidence>, WorkspaceLoadError> run_explain_dependency(const WorkspaceQuery& query,
                                                                              std::string_view from,
                                                                              std::string_view to) {
  Result<LoadedWorkspace, WorkspaceLoadError> loaded = load(query);
  if (!loaded.ok()) return Err(std::move(loaded).error());
  Result<std::string, WorkspaceLoadError> resolved_from = resolve(loaded.value(), query, from);
  if (!resolved_from.ok()) return Err(std::move(resolved_from).error());
  Result<std::string, WorkspaceLoadError> resolved_to = resolve(loaded.value(), query, to);
  if (!resolved_to.ok()) return Err(std::move(resolved_to).error());
  Answer<DependencyEvidence> answer{
      collect_dependency_evidence(loaded->roots, split_segments(*resolved_from), split_segments(*resolved_to)), {}};
  answer.text = render_dependency_evidence(answer.value);
  return answer;
}

Result<Answer<LayerPlacement>, WorkspaceLoadError> run_placement(const std::filesystem::path& path,
                                                                 std::string_view node) {
  Result<EffectiveConfig, WorkspaceLoadError> config = load_merged_config(path);
  if (!config.ok()) return Err(std::move(config).error());
  // The node can be a layer name too; the placement is then looked up for that layer's first
  // workspace path, while the report carries the name as typed.
  Result<ModulePath, WorkspaceLoadError> node_path = resolve_rule_endpoint(config->layers, node);
  if (!node_path.ok()) return Err(std::move(node_path).error());
  Answer<LayerPlacement> answer{find_block_placement(config.value(), node_path.value()), {}};
  answer.text = render_placement_report(answer.value, node);
  return answer;
}

// Gives the context as a value without text, so that run_context can render it and other callers
// can use it directly.
Result<BlockContext, WorkspaceLoadError> run_block_context(const WorkspaceQuery& query, std::string_view node) {
  Result<LoadedWorkspace, WorkspaceLoadError> loaded = load(query);
  if (!loaded.ok()) return Err(std::move(loaded).error());
  const LoadedWorkspace& ws = loaded.value();
  Result<std::string, WorkspaceLoadError> resolved = resolve(ws, query, node);
  if (!resolved.ok()) return Err(std::move(resolved).error());
  // Only proves that the block exists.
  if (Status<WorkspaceLoadError> found = find_block_by_path(ws.roots, *resolved); !found.ok()) {
    return Err(std::move(found).error());
  }
  // The configuration is chosen for the resolved block, so its full name has to be known first. A
  // null pointer stands for a workspace without a configuration file.
  const EffectiveConfig config =
      config::config_for_module(ws.roots, ws.config ? &*ws.config : nullptr, query.language, *resolved);
  return build_block_context(ws.roots, config, *resolved);
}

Result<Answer<BlockContext>, WorkspaceLoadError> run_context(const WorkspaceQuery& query, std::string_view node,
                                                             validation::ContextDirection direction) {
  Result<BlockContext, WorkspaceLoadError> context = run_block_context(query, node);
  if (!context.ok()) return Err(std::move(context).error());
  // Rendered before the context is moved into the answer; the other way round, the renderer would
  // read a moved-from value. The direction shapes only the text, and the returned value is the
  // context as it was built.
  std::string text = validation::render_block_context(context.value(), direction);
  return Answer<BlockContext>{std::move(context).value(), std::move(text)};
}

// Checks come before the write: load, resolve both names, try the declaration on the loaded tree,
// make sure the workspace is a directory, and only then edit the file. A failure in one of those
// checks returns before the configuration is edited.
Result<DeclarationOutcome, WorkspaceLoadError> run_declare_dependency(const WorkspaceQuery& query,
                                                                      std::string_view from, std::string_view to,
                                                                      const std::optional<std::string>& via,
                                                                      const std::optional<std::string>& description) {
  Result<LoadedWorkspace, WorkspaceLoadError> loaded = load(query);
  if (!loaded.ok()) return Err(std::move(loaded).error());
  // Not const, unlike in the other functions, because the trial below applies the declaration to
  // these roots.
  LoadedWorkspace& ws = loaded.value();
  Result<std::string, WorkspaceLoadError> resolved_from = resolve(ws, query, from);
  if (!resolved_from.ok()) return Err(std::move(resolved_from).error());
  Result<std::string, WorkspaceLoadError> resolved_to = resolve(ws, query, to);
  if (!resolved_to.ok()) return Err(std::move(resolved_to).error());

  DeclaredDependency declaration;
  declaration.from = split_segments(*resolved_from);
  declaration.to = split_segments(*resolved_to);
  declaration.via = via;
  declaration.description = description;

  // Prove that it resolves on the tree just scanned; the tree is thrown
  // away with the call.
  const std::vector<RejectedDeclaration> refused = config::apply_declared_dependencies(ws.roots, {declaration}, "");
  // Only one declaration was passed in, so the first refusal carries the reason for it.
  if (!refused.empty()) {
    return Err(WorkspaceLoadError::other("Not declared: " + escape_control_characters(refused.front().reason)));
  }

  // The names and the `via` text come from the arguments: shown escaped, so
  // none of them starts a line of the answer.
  const std::string label = concat({"`", escape_control_characters(join_segments(declaration.from)), "` → `",
                                    escape_control_characters(join_segments(declaration.to)), "`",
                                    via ? concat({" via ", escape_control_characters(*via)}) : std::string()});

  // A workspace path that is not a directory would have the new file
  // written over it; only a directory gets a configuration file.
  std::error_code ec;
  // The error_code form returns false where the other form would throw, so a path that cannot be
  // examined is turned away here as well.
  if (!std::filesystem::is_directory(query.path, ec)) {
    return Err(
        config_save_error(concat({escape_control_characters(query.path.string()), ": ", std::strerror(ENOTDIR)})));
  }

  // The configuration library holds the workspace's write lock (between
  // threads and between processes) from rereading the file to writing it,
  // so a declaration written by another call or server since the scan is
  // kept and counts for the duplicate check.
  bool already = false;
  Result<config::ConfigUpdate, config::ConfigUpdateError> update =
      config::edit_workspace_config(query.path, [&](ConfigFile& config) -> Result<bool> {
        for (const DeclaredDependency& existing : config.dependencies) {
          // The description is left out of the comparison, so declaring the same dependency again
          // with a new description counts as a duplicate, and the stored description stays as it
          // is.
          if (same_declaration(existing, declaration)) {
            already = true;
            return false;
          }
        }
        config.dependencies.push_back(declaration);
        return true;
      });
  if (!update.ok()) {
    const config::ConfigUpdateError& error = update.error();
    // A failure to load keeps the plain message; a failure in another step gets the `saving: `
    // prefix, so the user can tell a file that could not be read from one that could not be
    // written.
    if (error.step == config::ConfigUpdateStep::Load) return Err(WorkspaceLoadError::config_load(error.message));
    return Err(config_save_error(error.message));
  }
  DeclarationOutcome outcome;
  outcome.config_path = update->path;
  // A duplicate is a success, not an error. `written` is set only past this branch, so callers can
  // tell from it whether this call saved the declaration.
  if (already) {
    outcome.text = concat({"# Already declared\n\n", label, " is already in `",
                           config_file_display_name(outcome.config_path), "`.\n"});
    return outcome;
  }
  outcome.written = true;
  outcome.text = concat({"# Dependency declared\n\n", label, ", saved in `", config_file_display_name(outcome.config_path),
                         "`. The graph, cycles, rules, `context` and `architecture` now include it; run `validate` "
                         "to see whether it breaks a rule or closes a cycle.\n"});
  return outcome;
}

}  // namespace velkor::operations
