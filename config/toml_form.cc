/*
 * Converts between TOML text and a ConfigFile in both directions. For reading, the whole text is
 * parsed into a tree of values first; the schema then walks that tree and calls back into the
 * reader for each value, and the first fault stops the walk. The reader keeps the path of table
 * keys it is inside, which every refusal copies, and the form and source text are attached at the
 * outermost level. Writing needs no schema: it appends headers and key lines to one string, in an
 * order that matters because a TOML line belongs to the header above it.
 */
#include "config/toml_form.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "config/config_schema.h"
#include "model/escaping.h"
#include "toml/toml_reader.h"

namespace velkor::config {
namespace {

using toml::Kind;
using toml::Value;
using Fault = std::optional<ConfigError>;

// ---- Found words ---------------------------------------------------------

// A double as the error texts show it: the shortest digits that read back
// to the same value, never with an exponent, a whole number with ".0":
// 1e300 -> "1000...0.0" (301 digits), 2.5e-7 -> "0.00000025", 3 -> "3.0".
std::string float_text(double d) {
  if (std::isnan(d)) return "NaN";
  if (std::isinf(d)) return d < 0 ? "-inf" : "inf";
  char buf[64];
  // Scientific form gives one digit before the point, then the exponent, so the digits and the
  // scale can be taken apart and laid out again without an exponent.
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific);
  const std::string_view sci(buf, ec == std::errc() ? static_cast<std::size_t>(end - buf) : 0);
  const std::size_t e = sci.find('e');
  if (e == std::string_view::npos) return std::string(sci);
  std::string_view mantissa = sci.substr(0, e);
  const bool negative = !mantissa.empty() && mantissa[0] == '-';
  if (negative) mantissa.remove_prefix(1);
  std::string digits;
  for (char c : mantissa) {
    if (c != '.') digits += c;
  }
  int exponent = 0;
  const std::string_view exp_text = sci.substr(e + 1);
  // from_chars accepts a leading minus but not a plus, so the plus of "3e+00" is stepped over.
  const char* first = exp_text.data() + (exp_text[0] == '+' ? 1 : 0);
  std::from_chars(first, exp_text.data() + exp_text.size(), exponent);
  const long point = static_cast<long>(exponent) + 1;  // digits before the decimal point
  std::string out = negative ? "-" : "";
  // The point falls before, after or inside the digits. 2.5e-07 has digits "25" and point -6, so
  // six zeros follow "0."; 3e+00 has point 1 and gains ".0"; 1.25e+01 has point 2 and splits "125"
  // into "12.5".
  if (point <= 0) {
    out += "0." + std::string(static_cast<std::size_t>(-point), '0') + digits;
  } else if (static_cast<std::size_t>(point) >= digits.size()) {
    out += digits + std::string(static_cast<std::size_t>(point) - digits.size(), '0') + ".0";
  } else {
    out += digits.substr(0, static_cast<std::size_t>(point)) + "." + digits.substr(static_cast<std::size_t>(point));
  }
  return out;
}

// The found-value words of a refusal. A date-time reads as a table, so it
// is a "map" wherever a text, a number or a list is expected.
std::string describe(const Value& v) {
  switch (v.kind) {
    case Kind::String: return found_string(v.string);
    case Kind::Integer:
      // The narrowest fit is tried first, so only values outside both 64-bit ranges get a type
      // suffix: 2^64 is named "as i128", 2^127 "as u128".
      if (v.integer.fits_i64()) return found_integer(v.integer.as_i64());
      if (v.integer.fits_u64()) return found_unsigned(v.integer.as_u64());
      return "integer `" + v.integer.decimal() + (v.integer.fits_i128() ? "` as i128" : "` as u128");
    case Kind::Float: return "floating point `" + float_text(v.floating) + "`";
    case Kind::Boolean: return found_boolean(v.boolean);
    case Kind::Array: return "sequence";
    case Kind::Datetime:
    case Kind::Table: break;
  }
  return "map";
}

// ---- Reading -------------------------------------------------------------

// Reads the records by the schema, one operation per kind of value.
class TomlReader {
 public:
  Fault text(const Value& v, std::string& out) {
    // Runs before the kind test, here and in the other operations, so that an overflowing number
    // is reported as such and not as a value of the wrong type.
    if (auto f = numbers_fit(v)) return f;
    if (v.kind != Kind::String) return fail(invalid_type_message(describe(v), kExpectString), v);
    out = v.string;
    return std::nullopt;
  }

  Fault boolean(const Value& v, bool& out) {
    if (auto f = numbers_fit(v)) return f;
    if (v.kind != Kind::Boolean) return fail(invalid_type_message(describe(v), kExpectBoolean), v);
    out = v.boolean;
    return std::nullopt;
  }

  Fault integer(const Value& v, std::uint32_t& out) {
    if (auto f = numbers_fit(v)) return f;
    if (v.kind != Kind::Integer) return fail(invalid_type_message(describe(v), kExpectU32), v);
    const toml::Integer& n = v.integer;
    // A negative zero is accepted as 0. Both -1 and 4294967296 are integers out of range, so they
    // are invalid values here, whereas the YAML reader calls -1 an invalid type.
    if ((n.negative && n.magnitude != 0) || n.magnitude > UINT32_MAX) {
      return fail(invalid_value_message(describe(v), kExpectU32), v);
    }
    out = static_cast<std::uint32_t>(n.magnitude);
    return std::nullopt;
  }

  Fault integer(const Value& v, std::int32_t& out) {
    if (auto f = numbers_fit(v)) return f;
    if (v.kind != Kind::Integer) return fail(invalid_type_message(describe(v), kExpectI32), v);
    const toml::Integer& n = v.integer;
    // The negative side reaches one further: -2147483648 passes, 2147483648 does not.
    if (n.magnitude > (n.negative ? 2147483648u : 2147483647u)) {
      return fail(invalid_value_message(describe(v), kExpectI32), v);
    }
    // The sign is applied in 64 bits because the magnitude 2147483648 has no 32-bit signed form
    // before it is negated.
    const auto magnitude = static_cast<std::int64_t>(n.magnitude);
    out = static_cast<std::int32_t>(n.negative ? -magnitude : magnitude);
    return std::nullopt;
  }

  template <class T>
  Fault list(const Value& v, std::vector<T>& out) {
    if (auto f = numbers_fit(v)) return f;
    if (v.kind != Kind::Array) return fail(invalid_type_message(describe(v), kExpectSequence), v);
    // A list in the file replaces whatever the field held before; it does not add to it.
    out.clear();
    out.reserve(v.array.size());
    for (const Value& item : v.array) {
      T x{};
      // Element positions are not put on the path, so a bad name in the third layer has the path
      // layers, name; the span of the error tells which element it was.
      if (auto f = schema::read_value(*this, item, x)) return f;
      out.push_back(std::move(x));
    }
    return std::nullopt;
  }

  // TOML has no null: a key that is present always gives a value.
  template <class T>
  Fault optional(const Value& v, std::optional<T>& out) {
    // Read into a local first, so that a refused value leaves the field as it was.
    T x{};
    if (auto f = schema::read_value(*this, v, x)) return f;
    out = std::move(x);
    return std::nullopt;
  }

  // `workspaces` and `nodes`: any text keys. A date-time there is a table of
  // one entry holding the date-time as text, so its one value is refused as
  // a string where a record belongs.
  template <class T>
  Fault map(const Value& v, std::map<std::string, T>& out) {
    static_assert(schema::IsRecord<T>, "the maps of the configuration hold records");
    if (auto f = numbers_fit(v)) return f;
    if (v.kind == Kind::Datetime) {
      return fail(invalid_type_message(found_string(v.string), schema::record_of<T>.expecting), v);
    }
    if (v.kind != Kind::Table) return fail(invalid_type_message(describe(v), kExpectMap), v);
    for (const auto& [key, item] : v.table) {
      path_.push_back(key);
      T x{};
      Fault f = schema::read_value(*this, item, x);
      // Popped before the fault is looked at, so the path stays balanced on both outcomes. The
      // error loses nothing, since fail has already copied the path.
      path_.pop_back();
      if (f) return f;
      out.insert_or_assign(key, std::move(x));
    }
    return std::nullopt;
  }

  // One record from a table (keys in byte order), from its array form, or
  // from a date-time (a table of one key no record knows, so everything is
  // absent).
  template <class R, class... M>
  Fault record(const Value& v, R& out, const schema::Record<R, M...>& rec) {
    if (auto f = numbers_fit(v)) return f;
    // Bit i is set once field i has been read. A record may therefore have at most 32 fields, as a
    // longer shift of a 32-bit value is undefined.
    std::uint32_t seen = 0;
    switch (v.kind) {
      case Kind::Table:
        for (const auto& [key, item] : v.table) {
          const std::size_t index = rec.find(key);
          const bool known = index != schema::kNoField;
          path_.push_back(key);
          // An unknown key is not refused, but its value is still searched for overflowing
          // numbers.
          Fault f = known ? schema::read_field(*this, item, out, rec, index) : skip(item);
          path_.pop_back();
          if (f) return f;
          if (known) seen |= 1u << index;
        }
        break;
      case Kind::Datetime:
        // Nothing is marked as seen, so the check below refuses the first required field, or
        // accepts the record with its fields untouched if none is required.
        break;
      case Kind::Array:
        // [a, b] fills the first two fields; a required field past the end
        // is refused with its position, elements past the last field are
        // ignored unread.
        for (std::size_t i = 0; i < sizeof...(M); ++i) {
          // With two elements and a required third field, i = 2 is refused with position 2. If
          // that field has a default, the loop moves on and leaves it alone.
          if (i < v.array.size()) {
            if (auto f = schema::read_field(*this, v.array[i], out, rec, i)) return f;
          } else if (rec.required(i)) {
            return fail(invalid_length_message(i, rec.length), v);
          }
        }
        // Required fields were checked by position above; the check by key below would find no
        // bits set and refuse every array that has a required field.
        return std::nullopt;
      default:
        return fail(invalid_type_message(describe(v), rec.expecting), v);
    }
    // Goes in declaration order, so the first absent field is named. The error points at the whole
    // table, since the missing key has no place of its own.
    for (std::size_t i = 0; i < sizeof...(M); ++i) {
      if (rec.required(i) && (seen & (1u << i)) == 0) return fail(missing_field_message(rec.key(i)), v);
    }
    return std::nullopt;
  }

 private:
  ConfigError fail(std::string message, const Value& at) const {
    // Form and source text are not set here; with_source adds them once the fault reaches the top.
    ConfigError e = config_error_at(std::move(message), TextSpan{at.span.begin, at.span.end});
    e.key_path = path_;
    return e;
  }

  // Numbers that no reader could hold fail wherever they stand, whatever was
  // expected there, even under a key no record has.
  Fault numbers_fit(const Value& v) const {
    if (v.kind == Kind::Integer && v.integer.overflow) return fail("integer number overflowed", v);
    if (v.kind == Kind::Float && v.float_overflow) return fail("floating-point number overflowed", v);
    return std::nullopt;
  }

  // Walks the value of an unknown key to the bottom (tables in key order)
  // and drops it.
  Fault skip(const Value& v) const {
    // An explicit stack replaces recursion, so deep nesting in an ignored value does not use up
    // the call stack.
    std::vector<const Value*> stack{&v};
    while (!stack.empty()) {
      const Value* cur = stack.back();
      stack.pop_back();
      if (auto f = numbers_fit(*cur)) return f;
      // Pushed in reverse so that the first element is popped first: of two overflowing numbers in
      // an array, the earlier one is reported.
      for (auto it = cur->array.rbegin(); it != cur->array.rend(); ++it) stack.push_back(&*it);
      for (auto it = cur->table.rbegin(); it != cur->table.rend(); ++it) stack.push_back(&it->second);
    }
    return std::nullopt;
  }

  std::vector<std::string> path_;  // keys of the tables passed on the way down
};

// ---- Writing -------------------------------------------------------------

bool bare_key(std::string_view k) {
  // TOML allows an empty key only in quotes.
  if (k.empty()) return false;
  for (char c : k) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    if (!ok) return false;
  }
  return true;
}

// Quoting keeps a key with a dot whole: a bare a.b would be read as key b inside table a.
std::string key_text(std::string_view k) { return bare_key(k) ? std::string(k) : toml_quoted(k); }

std::string strings(const std::vector<std::string>& items) {
  std::string out = "[";
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += ", ";
    out += toml_quoted(items[i]);
  }
  return out + "]";
}

std::string paths(const std::vector<ModulePath>& items) {
  std::string out = "[";
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += ", ";
    out += strings(items[i]);
  }
  return out + "]";
}

const char* flag(bool b) { return b ? "true" : "false"; }

std::string selector(const DependencySelector& s) {
  // A workspace_path that is present but empty does not count as absent; it is written as [].
  if (!s.layer && !s.workspace_path) return "{}";
  std::string out = "{ ";
  if (s.layer) out += "layer = " + toml_quoted(*s.layer);
  // The comma goes only between two present parts, because TOML 1.0 allows none after the last
  // entry of an inline table.
  if (s.layer && s.workspace_path) out += ", ";
  if (s.workspace_path) out += "workspace_path = " + strings(*s.workspace_path);
  return out + " }";
}

std::string node(const NodeLayout& n) {
  std::string out = "{ x = " + std::to_string(n.x) + ", y = " + std::to_string(n.y);
  // TOML has no null, so an absent size is shown by leaving its key out.
  if (n.width) out += ", width = " + std::to_string(*n.width);
  if (n.height) out += ", height = " + std::to_string(*n.height);
  return out + " }";
}

// All four flags are written even when false, so the result does not lean on the defaults of the
// reader.
std::string graph(const DependencyGraphConfig& g) {
  std::string out = "{ crossPackages = ";
  out += flag(g.cross_packages);
  out += ", local = ";
  out += flag(g.local);
  out += ", deduplicateEdges = ";
  out += flag(g.deduplicate_edges);
  out += ", enableEdgePropagation = ";
  out += flag(g.enable_edge_propagation);
  return out + " }";
}

// Builds one document in out_. The text is moved out at the end, so a writer serves for a single
// take.
class TomlWriter {
 public:
  std::string take(const ConfigFile& c) {
    // Must come before any header, or the line would become a key of the last table opened.
    if (!c.ignore_paths.empty()) line("ignore_paths", strings(c.ignore_paths));
    tables("", c.layers, c.rules, c.layout, c.views);
    for (const DeclaredDependency& d : c.dependencies) {
      header("[[dependencies]]");
      line("from", strings(d.from));
      line("to", strings(d.to));
      if (d.via) line("via", toml_quoted(*d.via));
      if (d.description) line("description", toml_quoted(*d.description));
    }
    for (const auto& [key, w] : c.workspaces) {
      const std::string prefix = "workspaces." + key_text(key);
      // Written even for a workspace with no content, so that its key survives a round trip.
      header("[" + prefix + "]");
      tables(prefix + ".", w.layers, w.rules, w.layout, w.views);
    }
    return std::move(out_);
  }

 private:
  void header(const std::string& text) {
    // Puts a blank line between sections but none at the start of the text.
    if (!out_.empty()) out_ += '\n';
    out_ += text;
    out_ += '\n';
  }
  void line(std::string_view key, const std::string& value) {
    out_ += key_text(key);
    out_ += " = ";
    out_ += value;
    out_ += '\n';
  }

  // The parts a ConfigFile and a WorkspaceConfig share, under `prefix`.
  void tables(const std::string& prefix, const std::vector<Layer>& layers, const std::vector<DependencyRule>& rules,
              const std::optional<EditorLayout>& layout, const std::vector<SavedView>& views) {
    for (const Layer& l : layers) {
      header("[[" + prefix + "layers]]");
      line("name", toml_quoted(l.name));
      if (l.description) line("description", toml_quoted(*l.description));
      if (!l.workspace_paths.empty()) line("workspace_paths", paths(l.workspace_paths));
    }
    for (const DependencyRule& r : rules) {
      header("[[" + prefix + "rules]]");
      line("from", selector(r.from));
      line("to", selector(r.to));
      if (r.description) line("description", toml_quoted(*r.description));
    }
    if (layout) {
      // Nodes in ascending id order, so a write-back never reshuffles them.
      if (layout->nodes.empty()) {
        // A bare header keeps a layout without nodes distinct from no layout at all.
        header("[" + prefix + "layout]");
      } else {
        // This header also creates the enclosing layout table, so none is written for it.
        header("[" + prefix + "layout.nodes]");
        for (const auto& [id, n] : layout->nodes) line(id, node(n));
      }
    }
    for (const SavedView& v : views) {
      header("[[" + prefix + "views]]");
      line("name", toml_quoted(v.name));
      // Attaches to the latest element of views, so it must follow that element's own lines; the
      // lines after it belong to the config.
      header("[" + prefix + "views.config]");
      const ViewConfig& c = v.config;
      line("depth", std::to_string(c.depth));
      if (!c.selected_packages.empty()) line("selectedPackages", strings(c.selected_packages));
      // Tests presence, not emptiness: an empty list here is written as [], while an empty
      // selectedPackages is left out.
      if (c.deselected_nodes) line("deselectedNodes", paths(*c.deselected_nodes));
      if (c.min_loc) line("minLoc", std::to_string(*c.min_loc));
      if (c.max_loc) line("maxLoc", std::to_string(*c.max_loc));
      line("showOnlyCircularDeps", flag(c.show_only_circular_deps));
      line("dependencyConfig", graph(c.dependency_config));
      if (c.expanded_nodes) line("expandedNodes", paths(*c.expanded_nodes));
    }
  }

  std::string out_;
};

Result<ConfigFile, ConfigError> with_source(ConfigError e, std::string_view text) {
  e.form = ConfigErrorForm::Toml;
  // The error owns a copy of the text, so it can quote a line after the caller's buffer is gone.
  e.source = std::string(text);
  return Err(std::move(e));
}

}  // namespace

Result<ConfigFile, ConfigError> read_config_toml(std::string_view text) {
  Result<Value, toml::ParseError> doc = toml::parse(text);
  if (!doc.ok()) {
    const toml::ParseError& p = doc.error();
    return with_source(config_error_at(p.message, TextSpan{p.span.begin, p.span.end}), text);
  }
  ConfigFile config;
  TomlReader reader;
  // On a fault the partly filled config is dropped, so callers get a complete record or an error.
  if (auto f = schema::read_value(reader, doc.value(), config)) return with_source(std::move(*f), text);
  return config;
}

std::string write_config_toml(const ConfigFile& config) { return TomlWriter().take(config); }

}  // namespace velkor::config
