/*
 * Classifies Dart files by name alone: recognises generated ones by suffix and derives a file's
 * stem.
 */
#include "scanner/dart/dart_files.h"

#include <array>

namespace velkor::scanner::dart {

// The leading dot matters: "png.dart" does not match ".g.dart".
constexpr std::array<std::string_view, 9> kGeneratedDartSuffixes = {
    ".g.dart", ".freezed.dart", ".gr.dart", ".mocks.dart", ".pb.dart",
    ".pbenum.dart", ".pbjson.dart", ".pbserver.dart", ".pbgrpc.dart"};

bool is_generated_dart_file(std::string_view text) {
  for (std::string_view suffix : kGeneratedDartSuffixes) {
    if (text.ends_with(suffix)) return true;
  }
  return false;
}

// Repeated extensions all go: "lib/a.dart.dart" gives "a", while "a.g.dart" gives "a.g".
std::string dart_file_stem(std::string_view text) {
  std::size_t slash = text.rfind('/');
  std::string_view stem = slash == std::string_view::npos ? text : text.substr(slash + 1);
  while (stem.ends_with(".dart")) stem.remove_suffix(5);
  return std::string(stem);
}

}  // namespace velkor::scanner::dart
