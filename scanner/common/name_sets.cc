/*
 * Rewrites names as text and gathers block names and reference targets into containers the caller
 * owns. The collectors add to the set or map they are given and clear nothing, so several calls
 * can fill one. Their overloads form a chain, from blocks to reference lists and, with exclusions,
 * on to a single name. The sets have no stable order, so references_from_names sorts before it
 * builds its list.
 */
#include "scanner/common/name_sets.h"

#include <algorithm>
#include <clocale>
#include <cwctype>
#include <locale.h>

#include "model/unicode_text.h"
#include "scanner/common/path_components.h"

namespace velkor::scanner {

std::string replace_slashes_with_colons(std::string_view text) {
  std::string out;
  // A lower bound, since each slash adds a byte: "a/b" takes 3 bytes and becomes "a::b" with 4.
  out.reserve(text.size());
  for (char c : text) {
    // Slashes are replaced one by one, so "a//b" gives "a::::b".
    if (c == '/') {
      out += "::";
    } else {
      out += c;
    }
  }
  return out;
}

std::string strip_spaces_and_line_feeds(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c != ' ' && c != '\n') out += c;
  }
  return out;
}

// Characters whose upper case is more than one character (the common ones of
// the Unicode SpecialCasing table); the rest map one to one.
static bool append_special_upper(char32_t cp, std::string& out) {
  struct Special { char32_t from; const char* to; };
  // These narrow literals are appended as bytes, so the execution character set must be UTF-8 for
  // the output to stay UTF-8.
  static constexpr Special kSpecial[] = {
      {U'\u00DF', "SS"},           {U'\u0149', "\u02BCN"},       {U'\u01F0', "J\u030C"},
      {U'\u0390', "\u0399\u0308\u0301"}, {U'\u03B0', "\u03A5\u0308\u0301"}, {U'\u0587', "\u0535\u0552"},
      {U'\u1E96', "H\u0331"},      {U'\u1E97', "T\u0308"},       {U'\u1E98', "W\u030A"},
      {U'\u1E99', "Y\u030A"},      {U'\u1E9A', "A\u02BE"},       {U'\uFB00', "FF"},
      {U'\uFB01', "FI"},           {U'\uFB02', "FL"},            {U'\uFB03', "FFI"},
      {U'\uFB04', "FFL"},          {U'\uFB05', "ST"},            {U'\uFB06', "ST"},
  };
  for (const Special& s : kSpecial) {
    if (s.from == cp) {
      out += s.to;
      return true;
    }
  }
  // Nothing was appended, so the caller must add the one-to-one mapping itself.
  return false;
}

static char32_t simple_upper(char32_t cp) {
  if (cp < 0x80) return (cp >= 'a' && cp <= 'z') ? cp - 'a' + 'A' : cp;
  // The C.UTF-8 locale carries the Unicode simple case mappings.
  static locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
  // The locale is created once per process; if that failed, characters outside ASCII keep their
  // case.
  if (utf8 == static_cast<locale_t>(0)) return cp;
  return static_cast<char32_t>(towupper_l(static_cast<wint_t>(cp), utf8));
}

void append_capitalized_pieces(const std::vector<std::string_view>& pieces, std::string& out) {
  for (std::string_view piece : pieces) {
    if (piece.empty()) continue;
    // Text that is not valid UTF-8 has no reliable first character, so its bytes pass through
    // unchanged.
    if (!is_valid_utf8(piece)) {
      out += piece;
      continue;
    }
    std::size_t length = 0;
    const char32_t cp = decode_utf8_at(piece, length);
    if (!append_special_upper(cp, out)) append_utf8(out, simple_upper(cp));
    // `length` is the byte size of the decoded character: for "ßa" it is 2, so "SS" is followed by
    // "a".
    out += piece.substr(length);
  }
}

void collect_reference_paths_into_set(const std::vector<BuildingBlock>& blocks, NameSet& set) {
  for (const BuildingBlock& block : blocks) collect_reference_paths_into_set(block.references, set);
}

void collect_reference_paths_into_set(const std::vector<DependencyReference>& references, NameSet& set) {
  for (const DependencyReference& reference : references) set.insert(reference.target);
}

static bool is_excluded(std::string_view name, const std::vector<std::string>& excluded) {
  return std::find(excluded.begin(), excluded.end(), name) != excluded.end();
}

void collect_reference_paths_excluding(const std::vector<BuildingBlock>& blocks,
                                       const std::vector<std::string>& excluded, NameSet& set) {
  for (const BuildingBlock& block : blocks) collect_reference_paths_excluding(block.references, excluded, set);
}

void collect_reference_paths_excluding(const std::vector<DependencyReference>& references,
                                       const std::vector<std::string>& excluded, NameSet& set) {
  for (const DependencyReference& reference : references) collect_reference_paths_excluding(reference.target, excluded, set);
}

void collect_reference_paths_excluding(std::string_view name, const std::vector<std::string>& excluded,
                                       NameSet& set) {
  // emplace builds the owned string from the view; insert would not convert it implicitly.
  if (!is_excluded(name, excluded)) set.emplace(name);
}

void extend_package_dir_map_joined(const std::vector<BuildingBlock>& blocks, const std::filesystem::path& root,
                                   PackageDirMap& map) {
  // An absolute block path replaces the root: with root "/w", "libs/a" gives "/w/libs/a", but
  // "/x/a" stays "/x/a".
  for (const BuildingBlock& block : blocks) map[block.name] = root / block.path;
}

std::vector<DependencyReference> references_from_names(NameSet names) {
  std::vector<std::string> sorted(std::make_move_iterator(names.begin()), std::make_move_iterator(names.end()));
  std::sort(sorted.begin(), sorted.end());
  std::vector<DependencyReference> out;
  out.reserve(sorted.size());
  for (std::string& name : sorted) {
    // Copied before `name` is moved from, because the order in which call arguments are evaluated
    // is not fixed.
    std::string statement = name;
    out.push_back(DependencyReference::plain(std::move(name), std::move(statement)));
  }
  return out;
}

void collect_block_names_into_set(const std::vector<BuildingBlock>& blocks, NameSet& set) {
  // Only the listed blocks count, not their children; equal names merge into one entry.
  for (const BuildingBlock& block : blocks) set.insert(block.name);
}

std::vector<std::string> language_display_names(const std::vector<Language>& languages) {
  std::vector<std::string> out;
  out.reserve(languages.size());
  for (Language language : languages) out.emplace_back(display_name(language));
  return out;
}

std::vector<std::string> block_names(const std::vector<BuildingBlock>& blocks) {
  std::vector<std::string> out;
  out.reserve(blocks.size());
  // Block order and repeated names are kept, unlike in the set collector above.
  for (const BuildingBlock& block : blocks) out.push_back(block.name);
  return out;
}

}  // namespace velkor::scanner
