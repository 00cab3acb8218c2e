#pragma once
// Who the server says it is.

#include <string_view>

namespace velkor::mcp {

inline constexpr std::string_view kServerName = "velkor";
inline constexpr std::string_view kServerVersion = "0.4.1";
inline constexpr std::string_view kServerProtocolVersion = "2025-11-25";

}  // namespace velkor::mcp
