#include "platform/app_data.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>

#include "model/unicode_text.h"

namespace velkor::platform {

namespace fs = std::filesystem;

namespace {

std::optional<std::string> environment(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return std::nullopt;
  return std::string(value);
}

// Writes an empty marker stamped `now` beside the final name and renames it
// into place, so a reader sees the old marker or the new one, never a
// half-made file.
bool write_marker(const fs::path& file, fs::file_time_type now) {
  std::string temp = (file.parent_path() / ".marker.XXXXXX").string();
  // Close-on-exec: a child started by another thread meanwhile must not
  // inherit it.
  const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = ::close(fd) == 0;
  std::error_code ec;
  if (ok) fs::last_write_time(temp, now, ec);
  ok = ok && !ec && std::rename(temp.c_str(), file.c_str()) == 0;
  if (!ok) ::unlink(temp.c_str());
  return ok;
}

}  // namespace

std::optional<fs::path> app_data_folder() {
  if (std::optional<std::string> data = environment("XDG_DATA_HOME")) {
    const fs::path folder(*data);
    // A relative XDG_DATA_HOME is invalid and ignored.
    if (folder.is_absolute()) return folder / "com.velkor";
  }
  if (std::optional<std::string> home = environment("HOME")) {
    return fs::path(*home) / ".local" / "share" / "com.velkor";
  }
  return std::nullopt;
}

fs::path state_base_folder() {
  if (std::optional<fs::path> folder = app_data_folder()) return *folder;
  std::error_code ec;
  fs::path temp = fs::temp_directory_path(ec);
  if (ec) temp = "/tmp";
  return temp / "velkor";
}

void sanitize_marker_key(std::string_view key, std::string& out) {
  std::size_t pos = 0;
  while (pos < key.size()) {
    const unsigned char c = static_cast<unsigned char>(key[pos]);
    const bool kept = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
    if (kept) {
      out += static_cast<char>(c);
      ++pos;
      continue;
    }
    out += '_';
    // One '_' for a whole UTF-8 sequence, or for one byte that starts none.
    const std::size_t length = utf8_sequence_length_at(key, pos);
    pos += length == 0 ? 1 : length;
  }
}

bool once_a_day_in(const fs::path& base_folder, std::string_view key, fs::file_time_type now) {
  if (key.empty()) return false;
  std::string name;
  sanitize_marker_key(key, name);
  const fs::path folder = base_folder / "once-a-day";
  const fs::path marker = folder / name;

  std::error_code ec;
  const fs::file_time_type stamped = fs::last_write_time(marker, ec);
  if (!ec && stamped <= now) {
    const auto elapsed = std::chrono::duration_cast<std::chrono::seconds>(now - stamped);
    if (elapsed < kOnceADayInterval) return false;
  }
  fs::create_directories(folder, ec);
  if (!ec) (void)write_marker(marker, now);
  return true;
}

bool once_a_day(std::string_view key) {
  return once_a_day_in(state_base_folder(), key, fs::file_time_type::clock::now());
}

}  // namespace velkor::platform
