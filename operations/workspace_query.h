#pragma once
// What every operation of a tool call takes and gives: where and how to scan
// (WorkspaceQuery), and a computed value with its Markdown answer (Answer).

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "model/language.h"

namespace velkor::operations {

// Where and how to scan: the workspace directory, the language (none asks
// for detection) and the call's ignore paths.
struct WorkspaceQuery {
  std::filesystem::path path;
  std::optional<Language> language;
  std::optional<std::vector<std::string>> ignore_paths;
};

// A computed value with its Markdown answer.
template <typename T>
struct Answer {
  T value;
  std::string text;
};

}  // namespace velkor::operations
