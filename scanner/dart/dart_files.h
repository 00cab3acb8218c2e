#pragma once
// Which Dart files are generated, and the stem a Dart file is named by.

#include <string>
#include <string_view>

namespace velkor::scanner::dart {

// Generated Dart sources: names ending in .g.dart, .freezed.dart, .gr.dart,
// .mocks.dart, .pb.dart, .pbenum.dart, .pbjson.dart, .pbserver.dart or
// .pbgrpc.dart.
bool is_generated_dart_file(std::string_view text);

// The text after the last '/', with every trailing ".dart" removed:
// "lib/src/widget.dart" -> "widget", "a.dart.dart" -> "a".
std::string dart_file_stem(std::string_view text);

}  // namespace velkor::scanner::dart
