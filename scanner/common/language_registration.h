#pragma once
// How a language joins the scan pipeline. Each language's folder defines one
// LanguageRegistration (in its registration.h) and the pipeline's language
// table lists them, one line a language, in Language order; the table checks
// at compile time that every Language stands in it exactly once.
//
// Two marker tests, because detection and scanning ask different things:
//   shows_markers  does `dir` hold anything of the language (a manifest, a
//                  lock file, a package folder below)? Detection walks down
//                  until it finds such directories; the tests of all
//                  languages answer from one listing of each directory
//                  (marker_probes.h).
//   is_scan_root   is `dir` a root the language's finder scans as it is?
//                  When the workspace root is none, the nested workspaces
//                  below it are searched and scanned one by one.
// Both fail only with the platform's error of a directory that had to be
// listed to answer.

#include <filesystem>
#include <system_error>

#include "model/language.h"
#include "model/result.h"
#include "scanner/common/marker_probes.h"
#include "scanner/common/package_finder.h"

namespace velkor::scanner {

using MarkerProbe = Result<bool, std::error_code> (*)(const std::filesystem::path& dir);

struct LanguageRegistration {
  Language language;
  MarkerTest shows_markers = nullptr;
  MarkerProbe is_scan_root = nullptr;
  // The language's package finder; null while the language has no scanner
  // in this build (a scan of it then fails with a clear text).
  const PackageFinder& (*finder)() = nullptr;
  // Languages that one build compiles together (two languages of one
  // build file) name the same build finder. When detection finds
  // several of them, they are scanned once, by that finder, with
  // `build_root` as the scan-root test: each project appears once, holding
  // the sources of all of them. Null for a language built on its own.
  const PackageFinder& (*build_finder)() = nullptr;
  MarkerProbe build_root = nullptr;
};

}  // namespace velkor::scanner
