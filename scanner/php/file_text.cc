#include "scanner/php/file_text.h"


#include <cerrno>
#include <cstring>

#include "scanner/common/path_components.h"
#include "scanner/common/workspace_files.h"

namespace velkor::scanner::php {

Result<std::string> read_utf8_file(const std::filesystem::path& file, const files::WorkspaceRoot* root) {
  return read_source_text(file, root);
}

std::string debug_quoted(std::string_view raw) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text = lossy_utf8(raw);
  std::string out = "\"";
  for (char c : text) {
    unsigned char byte = static_cast<unsigned char>(c);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\0': out += "\\0"; break;
      default:
        if (byte < 0x20 || byte == 0x7F) {
          out += "\\u{";
          if (byte >= 0x10) out += kHex[byte >> 4];
          out += kHex[byte & 0xF];
          out += '}';
        } else {
          out += c;
        }
    }
  }
  out += '"';
  return out;
}

}  // namespace velkor::scanner::php
