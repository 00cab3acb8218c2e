#pragma once
// Reading the manifests and sources of a scan, through the one safe reader
// (files/workspace_file.h): regular files only, never blocking, capped, and
// never through a link that leads outside the workspace root. Failures read
// "<path>: <reason>" and never quote the file.

#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "files/workspace_file.h"
#include "model/result.h"

namespace velkor::scanner {

class SourceFileSlot;  // scanner/common/bytes_in_flight.h

// `root` is the workspace the file belongs to; null only for a file named
// outright rather than found in a workspace (then only the type and size
// rules apply).

// A build manifest's bytes, up to 16 MiB.
Result<std::string> read_manifest_text(const std::filesystem::path& file, const files::WorkspaceRoot* root);

// A source file's text, as one scan reads and parses it. While it lives it
// holds the file's slot in the bound of source bytes being read and parsed
// (scanner/common/bytes_in_flight.h) and names the file to the warnings of
// its parses, so it is kept on the thread that read it until the file's
// scan is done.
class SourceText {
 public:
  SourceText(SourceText&&) noexcept;
  SourceText& operator=(SourceText&&) noexcept;
  ~SourceText();

  const std::string& text() const { return *bytes_; }
  // The bytes, shared with the snapshot they may have come from, and their
  // hash (std::hash of the text), taken once when they were read.
  const std::shared_ptr<const std::string>& bytes() const { return bytes_; }
  std::size_t content_hash() const { return hash_; }
  const std::string& operator*() const { return *bytes_; }
  const std::string* operator->() const { return bytes_.get(); }
  operator const std::string&() const { return *bytes_; }  // NOLINT: reads as the text it holds
  operator std::string_view() const { return *bytes_; }    // NOLINT

 private:
  friend Result<SourceText> read_source_text(const std::filesystem::path& file, const files::WorkspaceRoot* root);
  struct Scan;
  SourceText(std::unique_ptr<Scan> scan, std::shared_ptr<const std::string> bytes, std::size_t hash);

  std::unique_ptr<Scan> scan_;
  std::shared_ptr<const std::string> bytes_;
  std::size_t hash_ = 0;
};

// A source file's text, up to the source cap, when it is valid UTF-8
// ("<path>: stream did not contain valid UTF-8" otherwise). An unchanged
// file's bytes come from its snapshot (scanner/common/source_snapshots.h)
// without a read.
Result<SourceText> read_source_text(const std::filesystem::path& file, const files::WorkspaceRoot* root);

// While alive, a read of `file` on this thread takes `version` as the
// file's current version rather than looking it up: the walk that listed the
// file looked it up already, relative to its folder, where that costs least.
// `file` must outlive it.
class KnownFileVersion {
 public:
  KnownFileVersion(const std::filesystem::path& file, const files::FileVersion& version);
  ~KnownFileVersion();
  KnownFileVersion(const KnownFileVersion&) = delete;
  KnownFileVersion& operator=(const KnownFileVersion&) = delete;

  // The version when `file` is the one this was made for.
  std::optional<files::FileVersion> of(const std::filesystem::path& file) const;

 private:
  const KnownFileVersion* outer_;
  const std::filesystem::path& file_;
  files::FileVersion version_;
};

// Drops the kept snapshots of source texts and directory listings (a
// benchmark's cold start).
void forget_source_snapshots();

}  // namespace velkor::scanner
