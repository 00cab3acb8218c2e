#pragma once
// The fixture workspaces under tests/fixtures, and whole files as text.

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace velkor::scanner::testing {

inline std::filesystem::path fixture(const std::string& name) {
  return std::filesystem::path(VELKOR_FIXTURES) / name;
}

inline std::string read_file(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace velkor::scanner::testing
