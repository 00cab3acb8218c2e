#pragma once
// A small workspace's shared scan records for the tests: the crates app,
// my-core and x, the declared dependency serde, and empty re-export and
// library-name maps that a test may fill before it asks for a context.

#include <optional>
#include <string>
#include <vector>

#include "scanner/rust/scan_context.h"

namespace velkor::scanner::rust::testing {

struct TestWorkspace {
  ScanOptions options;
  NameSet crate_names{"app", "my-core", "x"};
  NameSet dependency_names{"serde"};
  ReexportMap item_reexports;
  ReexportMap module_reexports;
  LibNames lib_names;
  // Files are read only below it, when set.
  std::optional<files::WorkspaceRoot> root;

  CrateScanContext context(std::string crate = "app") const {
    CrateScanContext c;
    c.crate_name = std::move(crate);
    c.options = &options;
    c.crate_names = &crate_names;
    c.dependency_names = &dependency_names;
    c.item_reexports = &item_reexports;
    c.module_reexports = &module_reexports;
    c.lib_names = &lib_names;
    c.workspace_root = root ? &*root : nullptr;
    return c;
  }
};

}  // namespace velkor::scanner::rust::testing
