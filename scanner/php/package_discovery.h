#pragma once
// The PHP package finder. A PHP workspace is one Composer package: the one
// described by composer.json at the root.
//
//   "name": "acme/blog"                      -> package blog ("unknown" without a name)
//   "autoload": {"psr-4": {"App\\": "src/"}} -> its modules, from src/
//
// Only "name" and "autoload"."psr-4" are read; "autoload-dev", "require" and
// the rest play no part. A package without PSR-4 mappings is refused.

#include <filesystem>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "model/building_block.h"
#include "model/result.h"
#include "scanner/common/package_finder.h"
#include "scanner/php/registration.h"
#include "scanner/php/module_scanner.h"

namespace velkor::scanner::php {

class PhpPackageFinder final : public PackageFinder {
 public:
  // The package, kept when the options' package filter lists it, with its
  // module tree. is_workspace_root keeps the default: a PHP directory is
  // never a multi-package root.
  ScanResult find_packages(const std::filesystem::path& root, const ScanOptions& options) const override;
};

// The one unscanned package block of root/composer.json, or the failure:
//   "composer.json not found at /ws/composer.json"
//   "No PSR-4 autoload mappings found in composer.json"
//   the read or JSON failure, naming the file
Result<std::vector<BuildingBlock>> read_composer_package(const std::filesystem::path& root);

// The package name of a parsed composer.json: the text after the last "/"
// of "name" ("acme/tools/cli" -> "cli", "acme/" -> ""), "unknown" when
// "name" is missing or not a string.
std::string composer_package_name(const nlohmann::json& manifest);

// The PSR-4 map of root/composer.json: string-valued members only, keys
// without trailing backslashes, taken in key order so "App\\" replaces
// "App". Empty when there is no composer.json; its read or JSON failure
// otherwise.
Result<Psr4Map> read_psr4_map(const std::filesystem::path& root);

// Fills the packages with their modules (in parallel), in the order given;
// the failure is the first failing package's text.
ScanResult scan_php_packages(std::vector<BuildingBlock> packages, const std::filesystem::path& root,
                             const ScanOptions& options);

}  // namespace velkor::scanner::php
