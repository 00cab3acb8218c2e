#include "scanner/common/workspace_files.h"

#include <utility>

#include "model/unicode_text.h"
#include "scanner/common/bytes_in_flight.h"
#include "scanner/common/source_snapshots.h"

namespace velkor::scanner {

namespace fs = std::filesystem;

Result<std::string> read_manifest_text(const fs::path& file, const files::WorkspaceRoot* root) {
  auto text = files::read_workspace_file(file, root, files::kManifestSizeCap);
  if (!text.ok()) return Err(text.error().describe(file));
  return std::move(text).value();
}

// The file's own copy of its path (the slot names it to the parse
// warnings by reference) and its slot.
struct SourceText::Scan {
  Scan(const fs::path& file, std::uint64_t bytes) : path(file), slot(path, bytes) {}
  fs::path path;
  SourceFileSlot slot;
};

SourceText::SourceText(std::unique_ptr<Scan> scan, std::shared_ptr<const std::string> bytes, std::size_t hash)
    : scan_(std::move(scan)), bytes_(std::move(bytes)), hash_(hash) {}
SourceText::SourceText(SourceText&&) noexcept = default;
SourceText& SourceText::operator=(SourceText&&) noexcept = default;
SourceText::~SourceText() = default;

namespace {

// The version the walk on this thread found for the file it scans now.
thread_local const KnownFileVersion* known_version = nullptr;

std::optional<files::FileVersion> version_now(const fs::path& file) {
  if (known_version != nullptr) {
    if (std::optional<files::FileVersion> version = known_version->of(file)) return version;
  }
  return files::current_file_version(file);
}

}  // namespace

KnownFileVersion::KnownFileVersion(const fs::path& file, const files::FileVersion& version)
    : outer_(known_version), file_(file), version_(version) {
  known_version = this;
}

std::optional<files::FileVersion> KnownFileVersion::of(const fs::path& file) const {
  if (&file == &file_ || file.native() == file_.native()) return version_;
  return std::nullopt;
}

KnownFileVersion::~KnownFileVersion() { known_version = outer_; }

Result<SourceText> read_source_text(const fs::path& file, const files::WorkspaceRoot* root) {
  SourceSnapshots& snapshots = source_snapshots();
  const std::int64_t read_began = snapshots.now();
  const std::string_view root_text = root ? std::string_view(root->canonical().native()) : std::string_view();
  // The slot is taken before any byte is read, at the size the file has
  // now (0 when it cannot be looked up: the read then says why).
  const std::optional<files::FileVersion> current = version_now(file);
  auto scan = std::make_unique<SourceText::Scan>(
      file, current && current->size > 0 ? static_cast<std::uint64_t>(current->size) : 0);
  if (current) {
    if (std::optional<SourceSnapshots::Found> kept = snapshots.find(root_text, file.native(), *current)) {
      return SourceText(std::move(scan), std::move(kept->bytes), kept->hash);
    }
  }
  files::FileVersion opened;
  auto text = files::read_workspace_file(file, root, files::kSourceSizeCap, &opened);
  if (!text.ok()) return Err(text.error().describe(file));
  if (!is_valid_utf8(text.value())) return Err(lossy_utf8(file.native()) + ": stream did not contain valid UTF-8");
  auto bytes = std::make_shared<const std::string>(std::move(text).value());
  const std::size_t hash = std::hash<std::string_view>{}(*bytes);
  snapshots.keep(root_text, file.native(), opened, read_began, bytes, hash);
  return SourceText(std::move(scan), std::move(bytes), hash);
}

void forget_source_snapshots() {
  source_snapshots().clear();
  listing_snapshots().clear();
}

}  // namespace velkor::scanner
