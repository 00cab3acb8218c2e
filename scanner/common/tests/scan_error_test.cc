/*
 * Compares the display text, debug text and cause of each error kind; only the I/O error carries a
 * cause.
 */
#include "scanner/common/scan_error.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

namespace velkor::scanner {
namespace {

TEST(ScanError, DisplayDebugAndCause) {
  ScanError unsupported = ScanError::unsupported_workspace("C:\\work\\ws");
  EXPECT_EQ("No supported language detected in workspace: C:\\work\\ws", unsupported.display());
  // Debug text quotes and escapes the path, so each backslash appears doubled, unlike in the
  // display text.
  EXPECT_EQ("UnsupportedWorkspace(\"C:\\\\work\\\\ws\")", unsupported.debug());
  EXPECT_EQ(std::nullopt, unsupported.cause());

  ScanError ambiguous = ScanError::ambiguous_workspace({Language::Php, Language::CSharp});
  EXPECT_EQ("Multiple languages detected in workspace: PHP, C#", ambiguous.display());
  EXPECT_EQ("AmbiguousWorkspace([Php, CSharp])", ambiguous.debug());
  EXPECT_EQ(std::nullopt, ambiguous.cause());

  const std::error_code denied(EACCES, std::generic_category());
  ScanError io = ScanError::io_error(denied);
  EXPECT_EQ(std::string("I/O error during detection: ") + std::strerror(EACCES), io.display());
  // The message comes from strerror at run time because its wording differs between systems.
  EXPECT_EQ("IoError(Os { code: " + std::to_string(EACCES) + ", message: \"" + std::strerror(EACCES) + "\" })",
            io.debug());
  EXPECT_EQ(denied, io.cause());
}

}  // namespace
}  // namespace velkor::scanner
