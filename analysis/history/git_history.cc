/*
 * Asks git for logs, status, changed names, branches and merge bases, and turns the text into
 * records. The functions that run git build an argument list, return a failure as GitError and
 * leave most of the text work to parsers that can be used without a repository. Outputs that carry
 * file names are requested with -z and split at NUL, since a path may hold a line feed; the others
 * are split into lines. The first-parent log goes through the log with files and drops the file
 * lists.
 */
#include "analysis/history/git_history.h"

#include <utility>

#include "model/unicode_text.h"

namespace velkor::history {

namespace {

// The NUL-terminated fields of an output; a last field without its NUL
// counts too.
std::vector<std::string_view> nul_fields(std::string_view output) {
  // The views point into `output`, which must outlive them. Empty fields are kept, as the log
  // parser needs them: "a\0\0b" gives "a", "" and "b", while "a\0" gives just "a".
  std::vector<std::string_view> fields;
  std::size_t start = 0;
  while (start < output.size()) {
    std::size_t end = output.find('\0', start);
    if (end == std::string_view::npos) end = output.size();
    fields.push_back(output.substr(start, end - start));
    start = end + 1;
  }
  return fields;
}

std::string count_argument(std::uint64_t count) { return "-n" + std::to_string(count); }

}  // namespace

// For the outputs that cannot hold a line feed inside an entry: branch
// names and log lines without files.
std::vector<std::string> split_output_lines(std::string_view output) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < output.size()) {
    std::size_t end = output.find('\n', start);
    const bool last = end == std::string_view::npos;
    if (last) end = output.size();
    std::string_view line = output.substr(start, end - start);
    // A carriage return is dropped only as part of a line ending: "a\r\nb\r" gives "a" and "b\r".
    if (!last && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.emplace_back(line);
    // After an unterminated last line this is one past the size, which ends the loop. A final line
    // feed adds no empty line.
    start = end + 1;
  }
  return lines;
}

std::vector<std::string> parse_status_entries(std::string_view output) {
  // "XY path\0", and for a rename or copy "XY new\0old\0".
  const std::vector<std::string_view> fields = nul_fields(output);
  std::vector<std::string> paths;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const std::string_view entry = fields[i];
    // Two status letters and a space fill three bytes, so a shorter entry has no path. The check
    // also makes the indexing below valid.
    if (entry.size() <= 3) continue;
    const bool moved = entry[0] == 'R' || entry[0] == 'C' || entry[1] == 'R' || entry[1] == 'C';
    if (moved && i + 1 < fields.size()) {
      paths.emplace_back(fields[i + 1]);
      // Steps over the old path, which would otherwise be read as an entry of its own and lose its
      // first three bytes. "R  new\0old\0" gives "old", then "new".
      ++i;
    }
    paths.emplace_back(entry.substr(3));
  }
  return paths;
}

std::vector<CommitWithFiles> parse_log_with_files(std::string_view output) {
  // With -z each commit reads "header\nfile\0file\0", or "header" alone when
  // it changed no file, and commits are separated by one more NUL. A
  // header never holds a line feed; a file name may, and is never empty.
  std::vector<CommitWithFiles> commits;
  // For "h1\na\0b\0\0h2\0" the fields are "h1\na", "b", "" and "h2": the first commit takes files
  // a and b, the empty field ends its list, and h2 has none.
  const std::vector<std::string_view> fields = nul_fields(output);
  std::size_t i = 0;
  while (i < fields.size()) {
    std::string_view field = fields[i++];
    if (field.empty()) continue;
    const std::size_t newline = field.find('\n');
    // Without a line feed `newline` is npos and the whole field is the header. No files are
    // collected then, so the next field starts a new commit.
    const std::string_view header = field.substr(0, newline);
    std::vector<std::string> files;
    if (newline != std::string_view::npos) {
      std::string_view first = field.substr(newline + 1);
      if (!first.empty()) files.emplace_back(first);
      while (i < fields.size() && !fields[i].empty()) files.emplace_back(fields[i++]);
    }
    std::optional<git::CommitLine> line = git::parse_commit_line(header);
    // Tested after the files were consumed, so a header that does not parse takes its files with
    // it instead of leaving them to be read as headers.
    if (!line) continue;
    commits.push_back(
        CommitWithFiles{std::move(line->hash), std::move(line->date), std::move(line->subject), std::move(files)});
  }
  return commits;
}

Result<std::optional<std::string>, git::GitError> git_merge_base(const std::filesystem::path& dir, std::string_view a,
                                                                 std::string_view b) {
  // After --end-of-options git reads a name that begins with a dash as a revision, not as an
  // option.
  auto output = git::run_git(dir, {"merge-base", "--end-of-options", std::string(a), std::string(b)});
  if (!output.ok()) {
    const git::GitError& error = output.error();
    // Unrelated histories: git exits 1 and says nothing.
    if (error.kind == git::GitError::Kind::Failed && error.message.empty()) {
      // Success with no value means there is no common ancestor, which callers can tell apart from
      // a git error.
      return std::optional<std::string>();
    }
    return Err(error);
  }
  // Removes the line feed that git prints after the hash.
  return std::optional<std::string>(std::string(trim_unicode_white_space(*output)));
}

Result<std::vector<std::string>, git::GitError> git_status_porcelain(const std::filesystem::path& dir) {
  // Without --untracked-files=all git may name just an untracked directory instead of the files in
  // it. With -z paths arrive unquoted.
  auto output = git::run_git(dir, {"status", "--porcelain", "-z", "--untracked-files=all"});
  if (!output.ok()) return Err(std::move(output).error());
  return parse_status_entries(*output);
}

Result<std::vector<CommitRecord>, git::GitError> git_log(const std::filesystem::path& dir, std::uint64_t count) {
  auto output = git::run_git(dir, {"log", count_argument(count), std::string(kLogFormat)});
  if (!output.ok()) return Err(std::move(output).error());
  std::vector<CommitRecord> commits;
  for (const std::string& line : split_output_lines(*output)) {
    // Lines that do not parse as a commit are skipped, so the result may hold fewer than `count`
    // records.
    if (std::optional<CommitRecord> record = git::parse_commit_line(line)) commits.push_back(std::move(*record));
  }
  return commits;
}

Result<std::vector<std::string>, git::GitError> git_diff_names(const std::filesystem::path& dir, std::string_view from,
                                                               std::string_view to) {
  // The closing "--" keeps a value that names no revision from being read
  // as a path.
  auto output =
      git::run_git(dir, {"diff", "--name-only", "-z", "--end-of-options", std::string(from), std::string(to), "--"});
  if (!output.ok()) return Err(std::move(output).error());
  std::vector<std::string> names;
  // Each field is a bare path here, with no status prefix to cut off.
  for (std::string_view field : nul_fields(*output)) names.emplace_back(field);
  return names;
}

Result<std::vector<std::string>, git::GitError> git_local_branches(const std::filesystem::path& dir) {
  // The refs/heads/ pattern leaves out tags and remote-tracking branches.
  auto output = git::run_git(dir, {"for-each-ref", "--format=%(refname:short)", "refs/heads/"});
  if (!output.ok()) return Err(std::move(output).error());
  return split_output_lines(*output);
}

std::vector<std::string> log_with_files_arguments(std::uint64_t count, std::optional<std::string_view> since,
                                                  std::optional<std::string_view> revision) {
  // --first-parent follows just the first parent of a merge, so commits that came in through a
  // merged branch are not listed themselves.
  std::vector<std::string> arguments{"log", "--first-parent", count_argument(count), "--name-only", "-z"};
  // Joined into one argument, so a value that starts with a dash still belongs to --since.
  if (since) arguments.push_back("--since=" + std::string(*since));
  arguments.emplace_back(kLogFormat);
  // The revision has to follow all options, because --end-of-options stops option parsing, and the
  // closing "--" keeps it from being taken as a path. Without a revision git starts at HEAD.
  if (revision) {
    arguments.emplace_back("--end-of-options");
    arguments.emplace_back(*revision);
    arguments.emplace_back("--");
  }
  return arguments;
}

Result<std::vector<CommitWithFiles>, git::GitError> git_log_with_files(const std::filesystem::path& dir,
                                                                       std::uint64_t count,
                                                                       std::optional<std::string_view> since,
                                                                       std::optional<std::string_view> revision) {
  auto output = git::run_git(dir, log_with_files_arguments(count, since, revision));
  if (!output.ok()) return Err(std::move(output).error());
  return parse_log_with_files(*output);
}

Result<std::vector<CommitRecord>, git::GitError> git_log_first_parent(const std::filesystem::path& dir,
                                                                      std::uint64_t count,
                                                                      std::optional<std::string_view> since) {
  // Sharing this call keeps the commit selection the same as in the log with files, at the price
  // of listing names that are then discarded.
  auto commits = git_log_with_files(dir, count, since, std::nullopt);
  if (!commits.ok()) return Err(std::move(commits).error());
  std::vector<CommitRecord> records;
  records.reserve(commits->size());
  for (CommitWithFiles& commit : *commits) {
    records.push_back(CommitRecord{std::move(commit.hash), std::move(commit.date), std::move(commit.subject)});
  }
  return records;
}

}  // namespace velkor::history
