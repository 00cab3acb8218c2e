#pragma once
// A broken invariant: a lookup in a table built from the same elements that
// misses, a cluster that should not be empty. These are faults of ours, not
// of the input; the tool layer turns one into an error result, and the
// process goes on serving.

#include <stdexcept>
#include <string>

namespace velkor {

class InternalError : public std::logic_error {
 public:
  explicit InternalError(const std::string& what) : std::logic_error(what) {}
};

// Throws InternalError with `text` unless `condition` holds.
inline void expect_invariant(bool condition, const char* text) {
  if (!condition) throw InternalError(text);
}

inline constexpr const char kNoEntryFound[] = "no entry found for key";

}  // namespace velkor
