#pragma once
// A block tree as text, one line per block and per reference, so a whole
// scan can be compared at once:
//   package blog path= lines=12
//     module src path=src lines=12
//       module User path=src/Models/User.php lines=6
//         -> blog src::Services::Mailer @src/Models/User.php:4 | use App\Services\Mailer;

#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model/building_block.h"
#include "model/log.h"

namespace velkor::scanner::php::testing {

inline const char* kind_text(BuildingBlockKind kind) {
  switch (kind) {
    case BuildingBlockKind::Package: return "package";
    case BuildingBlockKind::Module: return "module";
    default: return "other";
  }
}

inline void render_block(const BuildingBlock& block, int depth, std::string& out) {
  std::string indent(static_cast<std::size_t>(depth) * 2, ' ');
  out += indent + kind_text(block.kind) + " " + block.name + " path=" + block.path + " lines=" +
         (block.lines_of_code ? std::to_string(*block.lines_of_code) : std::string("-")) + "\n";
  for (const DependencyReference& r : block.references) {
    out += indent + "  -> " + r.target + " " + r.module_path.value_or("-");
    if (!r.symbol.empty()) out += " symbol=" + r.symbol;
    if (r.location) {
      std::string text = r.location->line_text;
      for (char& c : text) {
        if (c == '\n') c = '|';
      }
      out += " @" + r.location->file + ":" + std::to_string(r.location->line) + " | " + text;
    }
    out += "\n";
  }
  for (const BuildingBlock& child : block.children) render_block(child, depth + 1, out);
}

inline std::string render_tree(const std::vector<BuildingBlock>& blocks) {
  std::string out;
  for (const BuildingBlock& block : blocks) render_block(block, 0, out);
  return out;
}

// Captures the log events of one target while it lives.
class LogCapture : public log::Sink {
 public:
  explicit LogCapture(std::string target) : target_(std::move(target)) { log::set_sink(this); }
  ~LogCapture() override { log::set_sink(nullptr); }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  bool enabled(log::Level, std::string_view target) const override { return target == target_; }
  void write(log::Level level, std::string_view, std::string_view message) override {
    std::lock_guard<std::mutex> lock(mutex_);
    lines_.push_back(std::string(level == log::Level::kWarn ? "WARN " : level == log::Level::kDebug ? "DEBUG " : "OTHER ") +
                     std::string(message));
  }
  std::vector<std::string> lines() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return lines_;
  }

 private:
  std::string target_;
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
};

}  // namespace velkor::scanner::php::testing
