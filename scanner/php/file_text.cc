#include "scanner/php/file_text.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "scanner/common/path_components.h"

namespace velkor::scanner::php {

static std::string failure(const std::filesystem::path& file, std::string_view reason) {
  return lossy_utf8(file.native()) + ": " + std::string(reason);
}

Result<std::string> read_utf8_file(const std::filesystem::path& file) {
  int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Err(failure(file, std::strerror(errno)));
  std::string text;
  char buffer[64 * 1024];
  while (true) {
    ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      int error = errno;  // a directory opens, and fails here with EISDIR
      ::close(fd);
      return Err(failure(file, std::strerror(error)));
    }
    if (got == 0) break;
    text.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(fd);
  if (!is_valid_utf8(text)) return Err(failure(file, "stream did not contain valid UTF-8"));
  return text;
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
