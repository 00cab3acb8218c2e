#pragma once
// A table of directories, each with one manifest, and whether a probe of a
// directory says yes to it.

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "scanner/testing/temp_tree.h"

namespace velkor::scanner::testing {

struct ProbeCase {
  const char* dir;
  const char* file;
  const char* content;
  bool want;
};

template <std::size_t N, typename Probe>
void expect_probe_cases(const ProbeCase (&cases)[N], const Probe& probe) {
  TempTree tree;
  for (const ProbeCase& c : cases) {
    tree.write(std::string(c.dir) + "/" + c.file, c.content);
    EXPECT_EQ(c.want, probe(tree.path(c.dir))) << c.dir << "/" << c.file;
  }
  EXPECT_FALSE(probe(tree.path("missing")));
}

}  // namespace velkor::scanner::testing
