/*
 * Builds violation ends, prints them as text, and decides whether an edge between two modules is
 * one of a list of violations. The matching runs from is_violating_edge, which splits both paths
 * into package and module, through edge_matches_violation, which normalises the parts and tests
 * each violation, down to module_matches_violation for each end. The module tests compare plain
 * text, so both sides must have gone through normalise_for_match first.
 */
#include "core/validation/violation.h"

#include <clocale>
#include <cwctype>
#include <locale.h>

#include "model/unicode_text.h"

#include "core/validation/concat.h"

namespace velkor::validation {

ViolationLocation with_package(ViolationLocation location, std::string_view package) {
  location.package = std::string(package);
  return location;
}

ViolationLocation with_module(ViolationLocation location, std::string_view module) {
  location.module = std::string(module);
  return location;
}

ViolationLocation with_file(ViolationLocation location, std::string_view file) {
  location.file = std::string(file);
  return location;
}

ViolationLocation with_symbol(ViolationLocation location, std::string_view symbol) {
  location.symbol = std::string(symbol);
  return location;
}

// Unlike the other builders this one can also clear its field: a null layer removes one set
// earlier.
ViolationLocation with_layer(ViolationLocation location, std::optional<std::string_view> layer) {
  if (layer) {
    location.layer = std::string(*layer);
  } else {
    location.layer.reset();
  }
  return location;
}

std::string to_string(const ViolationLocation& location) {
  std::string text;
  // Tracks presence, not length: a package that is present but empty still counts, and the file is
  // then not used.
  bool any = false;
  if (location.package) {
    text += *location.package;
    any = true;
  }
  if (location.module) {
    // The separator is written even without a package, so a location with only the module ui reads
    // "::ui".
    text += "::";
    text += *location.module;
    any = true;
  }
  if (location.symbol) {
    text += "::";
    text += *location.symbol;
    any = true;
  }
  if (any) return text;
  if (location.file) {
    text = *location.file;
    if (location.line) {
      text += ':';
      text += std::to_string(*location.line);
    }
    return text;
  }
  return "<unknown>";
}

std::string to_string(const RuleViolation& violation) {
  return concat({"Disallowed dependency: ", to_string(violation.from), " -> ", to_string(violation.to)});
}

std::ostream& operator<<(std::ostream& out, const ViolationLocation& location) { return out << to_string(location); }

std::ostream& operator<<(std::ostream& out, const RuleViolation& violation) { return out << to_string(violation); }

// The Unicode case tables of the C library, independent of the process
// locale (which stays "C" and would fold ASCII only). Made once, shared
// read-only.
static locale_t utf8_ctype() {
  // A function-local static is initialised once, even when threads race to the first call. The
  // handle is never freed, as it serves until the process ends.
  static const locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
  return locale;
}

static char32_t lower_code_point(char32_t c) {
  if (c < 0x80) return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c;
  const locale_t locale = utf8_ctype();
  // When the locale could not be made, characters outside ASCII stay as they are and so match only
  // in the same letter case.
  if (locale == static_cast<locale_t>(0)) return c;
  return static_cast<char32_t>(towlower_l(static_cast<wint_t>(c), locale));
}

// Works through the text one code point at a time, so "My-App" becomes "my_app". ASCII is handled
// directly, and decode_utf8_at moves pos past anything longer.
std::string normalise_for_match(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    const unsigned char byte = static_cast<unsigned char>(text[pos]);
    if (byte < 0x80) {
      char c = static_cast<char>(byte);
      if (c == '-') c = '_';
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
      out += c;
      ++pos;
      continue;
    }
    const std::size_t start = pos;
    const char32_t c = decode_utf8_at(text, pos);
    // A replacement character that took a single byte marks a decoding failure. A real U+FFFD in
    // the text takes three bytes and goes on to be encoded again below.
    if (c == 0xFFFD && pos == start + 1) {
      out += text[start];  // not UTF-8: keep the byte as it is
      continue;
    }
    // towlower_l can return only one code point, so this letter has to be handled before it.
    if (c == 0x130) {
      // Capital I with dot above lowers to two code points: i and the
      // combining dot above.
      out += "i\xCC\x87";
      continue;
    }
    append_utf8(out, lower_code_point(c));
  }
  return out;
}

static bool starts_with_then_separator(std::string_view text, std::string_view head) {
  // Requiring the separator after the head keeps ui from matching ui_kit::button, while ui::button
  // passes. Equal texts fail here and are compared by the caller.
  return text.size() > head.size() + 1 && text.substr(0, head.size()) == head &&
         text.substr(head.size(), 2) == "::";
}

static bool ends_with_separator_then(std::string_view text, std::string_view tail) {
  return text.size() >= tail.size() + 2 && text.substr(text.size() - tail.size()) == tail &&
         text.substr(text.size() - tail.size() - 2, 2) == "::";
}

static void strip_suffix_repeatedly(std::string& text, std::string_view suffix) {
  // The suffix must not be empty: an empty one would match forever without shortening the text.
  while (text.size() >= suffix.size() && std::string_view(text).substr(text.size() - suffix.size()) == suffix) {
    text.resize(text.size() - suffix.size());
  }
}

// The tests go from cheap to costly, and the file is read only when the module texts have failed.
// Edge module ui covers violation module ui::panel by the leading test, and src::ui::panel covers
// ui::panel by the trailing one.
bool module_matches_violation(std::string_view edge_module, std::string_view violation_module,
                              const std::optional<std::string>& file) {
  if (edge_module.empty()) return true;
  if (edge_module == violation_module) return true;
  if (starts_with_then_separator(violation_module, edge_module)) return true;
  if (ends_with_separator_then(edge_module, violation_module)) return true;
  if (!file) return false;
  // src/ui/panel.rs -> src::ui::panel
  std::string form = normalise_for_match(*file);
  // The order matters for doubled endings: a.rs.php loses both and becomes a, while a.php.rs loses
  // only .rs.
  strip_suffix_repeatedly(form, ".php");
  strip_suffix_repeatedly(form, ".rs");
  std::string module_form;
  module_form.reserve(form.size() + 8);
  for (char c : form) {
    if (c == '/' || c == '\\') {
      module_form += "::";
    } else {
      module_form += c;
    }
  }
  // The edge may name the file's module or one of its leading parts: for src/ui/panel.rs both
  // src::ui::panel and src::ui match, but ui::panel does not.
  return module_form == edge_module || starts_with_then_separator(module_form, edge_module);
}

bool edge_matches_violation(std::string_view from_package, std::string_view from_module, std::string_view to_package,
                            std::string_view to_module, const std::vector<RuleViolation>& violations) {
  const std::string source_package = normalise_for_match(from_package);
  const std::string target_package = normalise_for_match(to_package);
  const std::string source_module = normalise_for_match(from_module);
  const std::string target_module = normalise_for_match(to_module);
  for (const RuleViolation& violation : violations) {
    // An absent package compares as empty text, so it equals only an edge end whose package is
    // empty too.
    if (normalise_for_match(violation.from.package.value_or("")) != source_package) continue;
    if (normalise_for_match(violation.to.package.value_or("")) != target_package) continue;
    if (source_module.empty() && target_module.empty()) return true;
    const std::string violation_from = normalise_for_match(violation.from.module.value_or(""));
    // A violation end without a module matches only an edge end without one. With a module
    // present, an empty edge module covers it, so an edge from bare app to core::db can match a
    // violation from app::ui.
    const bool source_matches = violation_from.empty()
                                    ? source_module.empty()
                                    : module_matches_violation(source_module, violation_from, violation.from.file);
    if (!source_matches) continue;
    const std::string violation_to = normalise_for_match(violation.to.module.value_or(""));
    const bool target_matches = violation_to.empty()
                                    ? target_module.empty()
                                    : module_matches_violation(target_module, violation_to, std::nullopt);
    if (target_matches) return true;
  }
  return false;
}

static std::pair<std::string_view, std::string_view> split_at_first_separator(std::string_view path) {
  // Only the first separator splits: app::ui::panel gives app and ui::panel, and a bare app gives
  // an empty module. The views point into the argument and are valid only as long as its text.
  const std::size_t at = path.find("::");
  if (at == std::string_view::npos) return {path, std::string_view()};
  return {path.substr(0, at), path.substr(at + 2)};
}

bool is_violating_edge(std::string_view from, std::string_view to, const std::vector<RuleViolation>& violations) {
  const auto [from_package, from_module] = split_at_first_separator(from);
  const auto [to_package, to_module] = split_at_first_separator(to);
  return edge_matches_violation(from_package, from_module, to_package, to_module, violations);
}

}  // namespace velkor::validation
