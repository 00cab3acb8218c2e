#pragma once
// Where the per-user state of velkor lives, and the once-a-day marker kept
// there.
//
// The per-user application-data folder is $XDG_DATA_HOME when that is an
// absolute path, else ~/.local/share ($HOME); velkor's folder inside it is
// "com.velkor". Without either variable the markers go to the system
// temporary folder's "velkor".
//
// A marker is an empty file <base>/once-a-day/<key>; only its modification
// time counts. The key is sanitised first: every character other than an
// ASCII letter, digit or '-' becomes one '_', so "news feed/daily" and
// "news_feed_daily" share a marker and no key can name a path outside the
// marker folder.

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace velkor::platform {

// The per-user application-data folder joined with "com.velkor", or none
// when the environment names no such folder.
std::optional<std::filesystem::path> app_data_folder();

// app_data_folder(), or the system temporary folder joined with "velkor".
std::filesystem::path state_base_folder();

// Appends `key` to `out` with every character (a UTF-8 sequence counting
// once) that is not A-Z, a-z, 0-9 or '-' replaced by '_'.
void sanitize_marker_key(std::string_view key, std::string& out);

inline constexpr std::chrono::seconds kOnceADayInterval{86'400};

// Whether the day's turn for `key` is due: true when the key had no turn in
// the last 86,400 whole seconds before `now` (no marker, a marker from the
// future, or an older one), and the marker is then set to `now`; false
// otherwise, with nothing written. A marker that cannot be written only
// means the next call answers true again. An empty key names no marker and
// is refused with false.
bool once_a_day_in(const std::filesystem::path& base_folder, std::string_view key, std::filesystem::file_time_type now);

// once_a_day_in(state_base_folder(), key, the current time).
bool once_a_day(std::string_view key);

}  // namespace velkor::platform
