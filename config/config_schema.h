#pragma once
// The schema of the configuration file, written once for every format: per
// record its keys in declaration order, whether each is required, the member
// it fills and, from that member's type, the kind of its value.
//
// A reader is a thin cursor over its own syntax. It offers one operation per
// kind (text, boolean, integer, optional, list, map, record) and lets
// read_value() pick the operation for a member; its record operation walks
// the record's fields:
//   record_of<Layer>.find("name")        -> 0
//   record_of<Layer>.required(0)         -> true
//   record_of<Layer>.visit(0, f)         -> f(field of Layer::name)
// Everything a format decides for itself (how a record is spelled, what null
// is, where an error points) stays in the format's reader.

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

#include "config/config_error.h"
#include "config/config_file.h"

namespace velkor::config::schema {

// One key of a record: its name in the file, the member it fills, and
// whether a record without it is refused.
template <class R, class M>
struct Field {
  std::string_view key;
  M R::*member;
  bool required;
};

template <class R, class M>
constexpr Field<R, M> required(std::string_view key, M R::*member) {
  return {key, member, true};
}
template <class R, class M>
constexpr Field<R, M> optional(std::string_view key, M R::*member) {
  return {key, member, false};
}

inline constexpr std::size_t kNoField = static_cast<std::size_t>(-1);

template <class R, class... M>
struct Record {
  static constexpr std::size_t kSize = sizeof...(M);

  std::string_view expecting;  // "struct Layer"
  std::string_view length;     // "struct Layer with 3 elements"; empty when no key is required
  std::tuple<Field<R, M>...> fields;

  constexpr Record(std::string_view expecting_text, std::string_view length_text, Field<R, M>... f)
      : expecting(expecting_text), length(length_text), fields(f...) {}

  constexpr std::string_view key(std::size_t i) const { return keys()[i]; }
  constexpr bool required(std::size_t i) const { return required_flags()[i]; }

  // The index of `name` among the keys (exact match), or kNoField.
  constexpr std::size_t find(std::string_view name) const {
    const auto all = keys();
    for (std::size_t i = 0; i < kSize; ++i) {
      if (all[i] == name) return i;
    }
    return kNoField;
  }

  // f(field) for the field at index i (< kSize); every f must return the
  // same type.
  template <std::size_t I = 0, class F>
  constexpr decltype(auto) visit(std::size_t i, F&& f) const {
    if constexpr (I + 1 == kSize) {
      return f(std::get<I>(fields));
    } else {
      if (i == I) return f(std::get<I>(fields));
      return visit<I + 1>(i, f);
    }
  }

 private:
  constexpr std::array<std::string_view, kSize> keys() const {
    return std::apply([](const auto&... f) { return std::array<std::string_view, kSize>{f.key...}; }, fields);
  }
  constexpr std::array<bool, kSize> required_flags() const {
    return std::apply([](const auto&... f) { return std::array<bool, kSize>{f.required...}; }, fields);
  }
};

// The records, one line a field. Declaration order is the order of each
// record's positional (array) form and of a writer's keys.
template <class T>
inline constexpr bool record_of = false;  // T is no record

template <>
inline constexpr auto record_of<ConfigFile> = Record{
    kExpectConfigFile, "",
    optional("layers", &ConfigFile::layers),
    optional("rules", &ConfigFile::rules),
    optional("layout", &ConfigFile::layout),
    optional("ignore_paths", &ConfigFile::ignore_paths),
    optional("views", &ConfigFile::views),
    optional("dependencies", &ConfigFile::dependencies),
    optional("workspaces", &ConfigFile::workspaces)};

template <>
inline constexpr auto record_of<WorkspaceConfig> = Record{
    kExpectWorkspaceConfig, "",
    optional("layers", &WorkspaceConfig::layers),
    optional("rules", &WorkspaceConfig::rules),
    optional("layout", &WorkspaceConfig::layout),
    optional("views", &WorkspaceConfig::views)};

template <>
inline constexpr auto record_of<Layer> = Record{
    kExpectLayer, kLengthLayer,
    required("name", &Layer::name),
    optional("description", &Layer::description),
    optional("workspace_paths", &Layer::workspace_paths)};

template <>
inline constexpr auto record_of<DependencyRule> = Record{
    kExpectDependencyRule, kLengthDependencyRule,
    required("from", &DependencyRule::from),
    required("to", &DependencyRule::to),
    optional("description", &DependencyRule::description)};

template <>
inline constexpr auto record_of<DependencySelector> = Record{
    kExpectDependencySelector, "",
    optional("layer", &DependencySelector::layer),
    optional("workspace_path", &DependencySelector::workspace_path)};

template <>
inline constexpr auto record_of<DeclaredDependency> = Record{
    kExpectDeclaredDependency, kLengthDeclaredDependency,
    required("from", &DeclaredDependency::from),
    required("to", &DeclaredDependency::to),
    optional("via", &DeclaredDependency::via),
    optional("description", &DeclaredDependency::description)};

template <>
inline constexpr auto record_of<SavedView> = Record{
    kExpectSavedView, kLengthSavedView,
    required("name", &SavedView::name),
    required("config", &SavedView::config)};

template <>
inline constexpr auto record_of<ViewConfig> = Record{
    kExpectViewConfig, kLengthViewConfig,
    required("depth", &ViewConfig::depth),
    optional("selectedPackages", &ViewConfig::selected_packages),
    optional("deselectedNodes", &ViewConfig::deselected_nodes),
    optional("minLoc", &ViewConfig::min_loc),
    optional("maxLoc", &ViewConfig::max_loc),
    optional("showOnlyCircularDeps", &ViewConfig::show_only_circular_deps),
    required("dependencyConfig", &ViewConfig::dependency_config),
    optional("expandedNodes", &ViewConfig::expanded_nodes)};

template <>
inline constexpr auto record_of<DependencyGraphConfig> = Record{
    kExpectDependencyGraphConfig, kLengthDependencyGraphConfig,
    required("crossPackages", &DependencyGraphConfig::cross_packages),
    required("local", &DependencyGraphConfig::local),
    required("deduplicateEdges", &DependencyGraphConfig::deduplicate_edges),
    required("enableEdgePropagation", &DependencyGraphConfig::enable_edge_propagation)};

template <>
inline constexpr auto record_of<EditorLayout> = Record{
    kExpectEditorLayout, "",
    optional("nodes", &EditorLayout::nodes)};

template <>
inline constexpr auto record_of<NodeLayout> = Record{
    kExpectNodeLayout, kLengthNodeLayout,
    required("x", &NodeLayout::x),
    required("y", &NodeLayout::y),
    optional("width", &NodeLayout::width),
    optional("height", &NodeLayout::height)};

template <class T>
concept IsRecord = !std::is_same_v<std::remove_cvref_t<decltype(record_of<T>)>, bool>;

// The kind of a value, from the type of the member that holds it.
enum class Kind : std::uint8_t { Text, Boolean, Integer, Optional, List, Map, Record };

template <class T>
struct KindOf;
template <>
struct KindOf<std::string> : std::integral_constant<Kind, Kind::Text> {};
template <>
struct KindOf<bool> : std::integral_constant<Kind, Kind::Boolean> {};
template <>
struct KindOf<std::uint32_t> : std::integral_constant<Kind, Kind::Integer> {};
template <>
struct KindOf<std::int32_t> : std::integral_constant<Kind, Kind::Integer> {};
template <class T>
struct KindOf<std::optional<T>> : std::integral_constant<Kind, Kind::Optional> {};
template <class T>
struct KindOf<std::vector<T>> : std::integral_constant<Kind, Kind::List> {};
template <class T>
struct KindOf<std::map<std::string, T>> : std::integral_constant<Kind, Kind::Map> {};
template <IsRecord T>
struct KindOf<T> : std::integral_constant<Kind, Kind::Record> {};

template <class T>
inline constexpr Kind kind_of = KindOf<T>::value;

// Reads one value of the member type T at `cursor` by the reader's
// operation for T's kind:
//   reader.text(cursor, std::string&)      reader.boolean(cursor, bool&)
//   reader.integer(cursor, std::uint32_t& or std::int32_t&)
//   reader.optional(cursor, std::optional<U>&)   reader.list(cursor, std::vector<U>&)
//   reader.map(cursor, std::map<std::string, U>&)
//   reader.record(cursor, T&, record_of<T>)
// Those read their elements with read_value() again.
template <class Reader, class Cursor, class T>
decltype(auto) read_value(Reader& reader, Cursor&& cursor, T& out) {
  constexpr Kind kind = kind_of<T>;
  if constexpr (kind == Kind::Text) {
    return reader.text(cursor, out);
  } else if constexpr (kind == Kind::Boolean) {
    return reader.boolean(cursor, out);
  } else if constexpr (kind == Kind::Integer) {
    return reader.integer(cursor, out);
  } else if constexpr (kind == Kind::Optional) {
    return reader.optional(cursor, out);
  } else if constexpr (kind == Kind::List) {
    return reader.list(cursor, out);
  } else if constexpr (kind == Kind::Map) {
    return reader.map(cursor, out);
  } else {
    return reader.record(cursor, out, record_of<T>);
  }
}

// Reads the field at index i of record `rec` into `out`.
template <class Reader, class Cursor, class R, class... M>
decltype(auto) read_field(Reader& reader, Cursor&& cursor, R& out, const Record<R, M...>& rec, std::size_t i) {
  return rec.visit(i, [&](const auto& field) -> decltype(auto) { return read_value(reader, cursor, out.*field.member); });
}

}  // namespace velkor::config::schema
