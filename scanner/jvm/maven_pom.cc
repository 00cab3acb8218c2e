#include "scanner/jvm/maven_pom.h"

#include <cstdint>
#include <unordered_set>

#include "model/unicode_text.h"
#include "scanner/common/path_components.h"
#include "scanner/common/text_helpers.h"

namespace velkor::scanner::jvm {
namespace {

// One open element. Only the elements whose text is read keep it.
struct Frame {
  std::string name;  // local name, namespace prefix removed
  bool keeps_text = false;
  std::string text;
  // For <dependency>: the first groupId and artifactId children.
  std::optional<std::string> group_id;
  std::optional<std::string> artifact_id;
};

std::string_view local_name(std::string_view name) {
  std::size_t colon = name.rfind(':');
  return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

bool is_name_end(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '/' || c == '>';
}

// Appends `raw` with the predefined entities and character references
// replaced; anything else after '&' stays as written.
// Numeric references are decoded too (&#x41; is "A"); they name one
// character each and expand nothing. A reference to U+0000, a surrogate or
// beyond U+10FFFF stays as written.
void append_decoded(std::string_view raw, std::string& out) {
  std::size_t i = 0;
  while (i < raw.size()) {
    char c = raw[i];
    if (c != '&') {
      out.push_back(c);
      ++i;
      continue;
    }
    std::size_t semicolon = raw.find(';', i + 1);
    if (semicolon == std::string_view::npos || semicolon - i > 12) {
      out.push_back(c);
      ++i;
      continue;
    }
    std::string_view entity = raw.substr(i + 1, semicolon - i - 1);
    std::optional<char32_t> code_point;
    if (entity == "lt") code_point = U'<';
    else if (entity == "gt") code_point = U'>';
    else if (entity == "amp") code_point = U'&';
    else if (entity == "apos") code_point = U'\'';
    else if (entity == "quot") code_point = U'"';
    else if (entity.size() >= 2 && entity[0] == '#') {
      bool hex = entity[1] == 'x' || entity[1] == 'X';
      std::string_view digits = entity.substr(hex ? 2 : 1);
      std::uint32_t value = 0;
      bool valid = !digits.empty();
      for (char d : digits) {
        int digit = (d >= '0' && d <= '9')                  ? d - '0'
                    : hex && (d >= 'a' && d <= 'f')         ? d - 'a' + 10
                    : hex && (d >= 'A' && d <= 'F')         ? d - 'A' + 10
                                                            : -1;
        if (digit < 0 || value > 0x10FFFF) {
          valid = false;
          break;
        }
        value = value * (hex ? 16 : 10) + static_cast<std::uint32_t>(digit);
      }
      if (valid && value != 0 && value <= 0x10FFFF && (value < 0xD800 || value > 0xDFFF)) code_point = value;
    }
    if (!code_point) {
      out.push_back(c);
      ++i;
      continue;
    }
    append_utf8(out, *code_point);
    i = semicolon + 1;
  }
}

std::string trimmed(std::string_view text) { return std::string(str_trim(text)); }


// One pass over the text, left to right. Markup we do not read (comments,
// CDATA outside the elements we keep, processing instructions, the
// DOCTYPE) is skipped whole; an unterminated construct ends the reading
// with what was collected so far, which is all a pom can cost us.
class PomReader {
 public:
  explicit PomReader(std::string_view text) : text_(text) {}

  Pom read() {
    while (pos_ < text_.size()) {
      if (text_[pos_] != '<') {
        read_text();
      } else if (text_.compare(pos_, 4, "<!--") == 0) {
        if (!skip_past("-->", 4)) break;
      } else if (text_.compare(pos_, 9, "<![CDATA[") == 0) {
        std::size_t end = text_.find("]]>", pos_ + 9);
        if (end == std::string_view::npos) break;
        add_text(text_.substr(pos_ + 9, end - pos_ - 9), false);
        pos_ = end + 3;
      } else if (text_.compare(pos_, 2, "<?") == 0) {
        if (!skip_past("?>", 2)) break;
      } else if (text_.compare(pos_, 2, "<!") == 0) {
        if (!skip_declaration()) break;
      } else if (text_.compare(pos_, 2, "</") == 0) {
        if (!read_end_tag()) break;
      } else if (!read_start_tag()) {
        break;
      }
    }
    return std::move(pom_);
  }

 private:
  void read_text() {
    std::size_t end = text_.find('<', pos_);
    if (end == std::string_view::npos) end = text_.size();
    add_text(text_.substr(pos_, end - pos_), true);
    pos_ = end;
  }

  void add_text(std::string_view raw, bool decode) {
    if (stack_.empty() || !stack_.back().keeps_text) return;
    if (decode) {
      append_decoded(raw, stack_.back().text);
    } else {
      stack_.back().text.append(raw);
    }
  }

  bool skip_past(std::string_view terminator, std::size_t opener) {
    std::size_t end = text_.find(terminator, pos_ + opener);
    if (end == std::string_view::npos) return false;
    pos_ = end + terminator.size();
    return true;
  }

  // <!DOCTYPE ...> with an optional [internal subset]; quoted texts may hold
  // '>' or ']'. Nothing declared there is used.
  // A DOCTYPE may declare entities; we never read them, so a pom cannot
  // make the reader expand anything, however it nests its declarations.
  bool skip_declaration() {
    char quote = 0;
    int brackets = 0;
    for (std::size_t i = pos_ + 2; i < text_.size(); ++i) {
      char c = text_[i];
      if (quote != 0) {
        if (c == quote) quote = 0;
      } else if (c == '"' || c == '\'') {
        quote = c;
      } else if (c == '[') {
        ++brackets;
      } else if (c == ']') {
        if (brackets > 0) --brackets;
      } else if (c == '>' && brackets == 0) {
        pos_ = i + 1;
        return true;
      }
    }
    return false;
  }

  // The end of a tag that starts at pos_, past quoted attribute values.
  std::size_t tag_end() const {
    char quote = 0;
    for (std::size_t i = pos_ + 1; i < text_.size(); ++i) {
      char c = text_[i];
      if (quote != 0) {
        if (c == quote) quote = 0;
      } else if (c == '"' || c == '\'') {
        quote = c;
      } else if (c == '>') {
        return i;
      }
    }
    return std::string_view::npos;
  }

  bool read_start_tag() {
    std::size_t end = tag_end();
    if (end == std::string_view::npos) return false;
    std::size_t name_end = pos_ + 1;
    while (name_end < end && !is_name_end(text_[name_end])) ++name_end;
    std::string_view name = local_name(text_.substr(pos_ + 1, name_end - pos_ - 1));
    bool self_closing = text_[end - 1] == '/';
    pos_ = end + 1;
    if (name.empty()) return true;
    if (stack_.size() >= kPomMaxDepth) {
      pom_.too_deep = true;
      return false;
    }
    open(name);
    if (self_closing) close();
    return true;
  }

  bool read_end_tag() {
    std::size_t end = text_.find('>', pos_);
    if (end == std::string_view::npos) return false;
    std::string_view name = local_name(str_trim(text_.substr(pos_ + 2, end - pos_ - 2)));
    pos_ = end + 1;
    // A stray end tag closes the nearest open element of its name, if any;
    // one that matches nothing is ignored.
    for (std::size_t i = stack_.size(); i > 0; --i) {
      if (stack_[i - 1].name != name) continue;
      while (stack_.size() >= i) close();
      break;
    }
    return true;
  }

  // Text is kept only for the three leaf elements we read, so a large pom
  // costs no copies of its other content.
  void open(std::string_view name) {
    Frame frame;
    frame.name = std::string(name);
    std::string_view parent = stack_.empty() ? std::string_view() : std::string_view(stack_.back().name);
    frame.keeps_text = (name == "artifactId" || name == "groupId" || (name == "module" && parent == "modules"));
    stack_.push_back(std::move(frame));
  }

  // An element ends: hand its text to the element around it. The project's
  // own artifactId is the one directly below <project>, so the parent's
  // and the dependencies' artifactIds never stand in for it.
  void close() {
    Frame frame = std::move(stack_.back());
    stack_.pop_back();
    Frame* parent = stack_.empty() ? nullptr : &stack_.back();
    if (frame.name == "artifactId" && parent != nullptr) {
      if (stack_.size() == 1 && parent->name == "project" && !pom_.artifact_id) {
        pom_.artifact_id = trimmed(frame.text);
      } else if (parent->name == "dependency" && !parent->artifact_id) {
        parent->artifact_id = trimmed(frame.text);
      }
    } else if (frame.name == "groupId" && parent != nullptr && parent->name == "dependency" && !parent->group_id) {
      parent->group_id = trimmed(frame.text);
    } else if (frame.name == "module" && frame.keeps_text) {
      std::string module = trimmed(frame.text);
      if (!module.empty() && module_folders_.insert(lexically_normal_path_text(module)).second) {
        pom_.modules.push_back(std::move(module));
      }
    } else if (frame.name == "dependency" && frame.group_id && frame.artifact_id && !frame.group_id->empty() &&
               !frame.artifact_id->empty()) {
      pom_.dependencies.push_back(PomDependency{std::move(*frame.group_id), std::move(*frame.artifact_id)});
    }
  }

  std::string_view text_;
  std::size_t pos_ = 0;
  std::vector<Frame> stack_;
  Pom pom_;
  std::unordered_set<std::string> module_folders_;  // of the modules kept, by name
};

}  // namespace

Pom read_pom(std::string_view text) { return PomReader(text).read(); }

// The Spring Boot parent, when it also appears as a dependency (an import
// of its bill of materials), is build plumbing and names nothing the
// code uses.
std::vector<std::string> pom_dependency_texts(const Pom& pom) {
  std::vector<std::string> texts;
  std::unordered_set<std::string> seen;
  for (const PomDependency& dependency : pom.dependencies) {
    if (dependency.group_id == "org.springframework.boot" &&
        dependency.artifact_id.find("starter-parent") != std::string::npos) {
      continue;
    }
    std::string text = dependency.group_id + ":" + dependency.artifact_id;
    if (seen.insert(text).second) texts.push_back(std::move(text));
  }
  return texts;
}

}  // namespace velkor::scanner::jvm
