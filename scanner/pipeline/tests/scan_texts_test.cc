#include "scanner/pipeline/scan_texts.h"

#include <gtest/gtest.h>

namespace velkor::scanner {
namespace {

TEST(FormatElapsed, TwoDecimalsInTheLargestFittingUnit) {
  struct Case {
    std::int64_t ns;
    const char* want;
  };
  const Case cases[] = {
      {0, "0.00ns"},
      {999, "999.00ns"},
      {12000, "12.00\xC2\xB5s"},
      {830400000, "830.40ms"},
      {1250000000, "1.25s"},
      // Ties round up, also where a double holds the tie exactly (1.125).
      {1125000, "1.13ms"},
      {1124999, "1.12ms"},
      {1005, "1.01\xC2\xB5s"},
      // A round-up that carries stays in its unit.
      {999996000, "1000.00ms"},
      {1999999999, "2.00s"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.want, format_elapsed(std::chrono::nanoseconds(c.ns))) << c.ns;
}

}  // namespace
}  // namespace velkor::scanner
