#include "scanner/csharp/project_files.h"

#include <re2/re2.h>

#include <optional>
#include <set>

#include "model/unicode_text.h"
#include "scanner/common/path_helpers.h"

namespace velkor::scanner::csharp {
namespace {

// What may stand in an element or attribute name: anything but white
// space and the characters that end a name.
bool is_name_char(char c) {
  return c != ' ' && c != '\t' && c != '\r' && c != '\n' && c != '/' && c != '>' && c != '=' && c != '<' &&
         c != '"' && c != '\'';
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The reference `body` (between "&" and ";") as UTF-8, or nothing.
std::optional<std::string> decode_reference(std::string_view body) {
  if (body == "lt") return "<";
  if (body == "gt") return ">";
  if (body == "amp") return "&";
  if (body == "quot") return "\"";
  if (body == "apos") return "'";
  // A numeric reference: decimal or hexadecimal, a scalar value other than
  // NUL and the surrogates.
  if (body.size() < 2 || body[0] != '#') return std::nullopt;
  const bool hex = body[1] == 'x';
  std::string_view digits = body.substr(hex ? 2 : 1);
  if (digits.empty() || digits.size() > 8) return std::nullopt;
  char32_t value = 0;
  for (char c : digits) {
    int digit;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (hex && c >= 'a' && c <= 'f') {
      digit = c - 'a' + 10;
    } else if (hex && c >= 'A' && c <= 'F') {
      digit = c - 'A' + 10;
    } else {
      return std::nullopt;
    }
    value = value * (hex ? 16 : 10) + static_cast<char32_t>(digit);
  }
  if (value == 0 || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return std::nullopt;
  std::string out;
  append_utf8(out, value);
  return out;
}

// The position after the end of a construct opened at `pos` and closed by
// `close`; npos when it never closes.
std::size_t skip_past(std::string_view text, std::size_t pos, std::string_view close) {
  std::size_t end = text.find(close, pos);
  return end == std::string_view::npos ? end : end + close.size();
}

// The end of a <!DOCTYPE ...> declaration, passing over its internal subset
// in brackets (whose declarations are never read) and quoted literals.
std::size_t skip_doctype(std::string_view text, std::size_t pos) {
  int brackets = 0;
  for (std::size_t i = pos; i < text.size(); ++i) {
    char c = text[i];
    if (c == '"' || c == '\'') {
      std::size_t close = text.find(c, i + 1);
      if (close == std::string_view::npos) return close;
      i = close;
    } else if (c == '[') {
      ++brackets;
    } else if (c == ']') {
      --brackets;
    } else if (c == '>' && brackets <= 0) {
      return i + 1;
    }
  }
  return std::string_view::npos;
}

// The file name of a "/"-separated path without its last extension.
std::string file_stem_of(std::string_view path) {
  std::size_t slash = path.rfind('/');
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  if (name == "..") return std::string(name);
  std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::string(name);
  return std::string(name.substr(0, dot));
}

// Project paths are written with "\\" on Windows; "/" is the one separator
// here.
std::string with_forward_slashes(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c == '\\') c = '/';
  }
  return out;
}

bool ends_with_csproj(std::string_view path) { return path.size() > 7 && path.ends_with(".csproj"); }

// The local part of a qualified element name: "Project" for "msb:Project".
std::string_view local_name(std::string_view name) {
  std::size_t colon = name.rfind(':');
  return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

}  // namespace

std::string decode_xml_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] == '&') {
      std::size_t semi = text.find(';', i + 1);
      if (semi != std::string_view::npos && semi - i <= 12) {
        if (std::optional<std::string> decoded = decode_reference(text.substr(i + 1, semi - i - 1))) {
          out += *decoded;
          i = semi + 1;
          continue;
        }
      }
    }
    out += text[i++];
  }
  return out;
}

std::vector<XmlElement> read_xml_elements(std::string_view text) {
  std::vector<XmlElement> elements;
  std::size_t pos = 0;
  // Markup that holds no element is passed over whole, so an element in a
  // comment or a CDATA section is never read.
  while ((pos = text.find('<', pos)) != std::string_view::npos) {
    std::string_view rest = text.substr(pos);
    if (rest.starts_with("<!--")) {
      pos = skip_past(text, pos + 4, "-->");
    } else if (rest.starts_with("<![CDATA[")) {
      pos = skip_past(text, pos + 9, "]]>");
    } else if (rest.starts_with("<?")) {
      pos = skip_past(text, pos + 2, "?>");
    } else if (rest.starts_with("<!")) {
      pos = skip_doctype(text, pos + 2);
    } else if (rest.starts_with("</")) {
      pos = skip_past(text, pos + 2, ">");
    } else {
      // A start tag: its name, then name="value" pairs up to ">" or "/>".
      std::size_t i = pos + 1;
      std::size_t name_start = i;
      while (i < text.size() && is_name_char(text[i])) ++i;
      if (i == name_start) return elements;
      XmlElement element;
      element.name = std::string(text.substr(name_start, i - name_start));
      for (;;) {
        while (i < text.size() && is_space(text[i])) ++i;
        if (i >= text.size()) return elements;
        if (text[i] == '>') break;
        if (text[i] == '/' && i + 1 < text.size() && text[i + 1] == '>') {
          ++i;
          break;
        }
        std::size_t attr_start = i;
        while (i < text.size() && is_name_char(text[i])) ++i;
        if (i == attr_start) return elements;
        std::string attribute(text.substr(attr_start, i - attr_start));
        while (i < text.size() && is_space(text[i])) ++i;
        if (i >= text.size() || text[i] != '=') return elements;
        ++i;
        while (i < text.size() && is_space(text[i])) ++i;
        if (i >= text.size() || (text[i] != '"' && text[i] != '\'')) return elements;
        // A quoted value runs to the same quote; "<" may not stand in it.
        std::size_t close = text.find(text[i], i + 1);
        if (close == std::string_view::npos) return elements;
        std::string_view raw = text.substr(i + 1, close - i - 1);
        if (raw.find('<') != std::string_view::npos) return elements;
        element.attributes.emplace(std::move(attribute), decode_xml_text(raw));
        i = close + 1;
      }
      elements.push_back(std::move(element));
      pos = i + 1;
    }
    if (pos == std::string_view::npos) break;
  }
  return elements;
}

// Only lines that begin with Project( at the very start of the line, and
// only C# projects among them.
std::vector<std::string> sln_project_paths(std::string_view text) {
  static const re2::RE2 pattern(R"re((?m)^Project\("\{[^}]*\}"\)\s*=\s*"[^"]*",\s*"([^"]+\.csproj)")re");
  return collect_capture_paths(pattern, text);
}

// Every Project element with a Path, inside solution folders too, its
// attributes in any order.
std::vector<std::string> slnx_project_paths(std::string_view text) {
  std::vector<std::string> out;
  for (const XmlElement& element : read_xml_elements(text)) {
    if (local_name(element.name) != "Project") continue;
    auto path = element.attributes.find("Path");
    if (path == element.attributes.end()) continue;
    std::string normalised = with_forward_slashes(trim_unicode_white_space(path->second));
    if (ends_with_csproj(normalised)) out.push_back(std::move(normalised));
  }
  return out;
}

std::vector<std::string> csproj_reference_names(std::string_view text) {
  std::vector<std::string> projects;
  std::vector<std::string> packages;
  for (const XmlElement& element : read_xml_elements(text)) {
    std::string_view name = local_name(element.name);
    auto include = element.attributes.find("Include");
    if (include == element.attributes.end()) continue;
    if (name == "ProjectReference") {
      std::string stem = file_stem_of(with_forward_slashes(trim_unicode_white_space(include->second)));
      if (!stem.empty()) projects.push_back(std::move(stem));
    } else if (name == "PackageReference") {
      std::string package(trim_unicode_white_space(include->second));
      if (!package.empty()) packages.push_back(std::move(package));
    }
  }
  // One set for both kinds: each name once, at its first occurrence.
  std::set<std::string, std::less<>> seen;
  std::vector<std::string> out;
  for (std::vector<std::string>* list : {&projects, &packages}) {
    for (std::string& item : *list) {
      if (seen.insert(item).second) out.push_back(std::move(item));
    }
  }
  return out;
}

}  // namespace velkor::scanner::csharp
