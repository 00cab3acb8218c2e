/*
 * Converts metrics records to JSON text and back. Writing builds an ordered tree through the
 * to_json overloads, nested records first, and dumps it. Reading parses the text into a tree, then
 * the read overloads fill a fresh record field by field through FieldReader. One optional error
 * string is shared by all nested readers: once it is set, the remaining reads do nothing, so the
 * caller gets the first fault in reading order. A failed read hands back the message and no
 * partial record.
 */
#include "core/metrics/metrics_json.h"

#include <cmath>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <utility>

#include "config/config_error.h"

namespace velkor::metrics {

namespace {

using Json = nlohmann::ordered_json;

// The words of a found value, as the configuration readers write them.
std::string found_words(const Json& value) {
  // The parser stores non-negative whole numbers as unsigned and negative ones as signed, hence
  // the two integer cases. The default case is left for objects.
  switch (value.type()) {
    case Json::value_t::null:
      return "null";
    case Json::value_t::boolean:
      return config::found_boolean(value.get<bool>());
    case Json::value_t::string:
      return config::found_string(value.get_ref<const std::string&>());
    case Json::value_t::number_unsigned:
      return config::found_unsigned(value.get<std::uint64_t>());
    case Json::value_t::number_integer:
      return config::found_integer(value.get<std::int64_t>());
    case Json::value_t::number_float: {
      std::ostringstream text;
      // The stream's default format keeps six significant digits, so 0.12345678 is reported as
      // 0.123457.
      text << value.get<double>();
      return "floating point `" + text.str() + "`";
    }
    case Json::value_t::array:
      return "sequence";
    default:
      return "map";
  }
}

// Reads the fields of one object in turn; the first fault is kept and
// every later read is skipped.
class FieldReader {
 public:
  // Both arguments are held by reference and must outlive the reader. An earlier error is left
  // alone, so a nested record cannot overwrite the fault that came first.
  FieldReader(const Json& object, std::string_view expected, std::optional<std::string>& error)
      : object_(object), error_(error) {
    if (!error_ && !object_.is_object()) error_ = config::invalid_type_message(found_words(object_), expected);
  }

  // Null means that an error is set, either earlier or just now for a missing key. Otherwise the
  // pointer leads into the parsed tree and is valid as long as that tree is.
  const Json* field(const char* name) {
    if (error_) return nullptr;
    auto found = object_.find(name);
    if (found == object_.end()) {
      error_ = config::missing_field_message(name);
      return nullptr;
    }
    return &*found;
  }

  // `out` keeps its old value on a fault. Whole numbers are accepted too, so 1 reads as 1.0.
  void number(const char* name, double& out) {
    const Json* value = field(name);
    if (value == nullptr) return;
    // A number JSON cannot hold was written as null.
    if (value->is_null()) {
      out = NAN;
      return;
    }
    if (!value->is_number()) {
      error_ = config::invalid_type_message(found_words(*value), "f64");
      return;
    }
    out = value->get<double>();
  }

  void count(const char* name, std::uint64_t& out) {
    const Json* value = field(name);
    if (value == nullptr) return;
    // Refuses -1 and also 2.0, which parses as floating point. The unsigned test goes first, so
    // the signed read is not tried on a count above the signed range.
    if (!value->is_number_unsigned() && !(value->is_number_integer() && value->get<std::int64_t>() >= 0)) {
      error_ = config::invalid_type_message(found_words(*value), "u64");
      return;
    }
    out = value->get<std::uint64_t>();
  }

  void text(const char* name, std::string& out) {
    const Json* value = field(name);
    if (value == nullptr) return;
    if (!value->is_string()) {
      error_ = config::invalid_type_message(found_words(*value), "a string");
      return;
    }
    out = value->get<std::string>();
  }

 private:
  const Json& object_;
  std::optional<std::string>& error_;
};

// Numbers that JSON cannot hold (NaN, infinities) are written as null.
Json number(double value) { return std::isfinite(value) ? Json(value) : Json(nullptr); }

// A braced list of name and value pairs becomes an object, and ordered_json keeps the pairs in the
// order written, so moving a line here changes the output text.
Json to_json(const CouplingMetrics& m) {
  return Json{{"max_fan_in", number(m.max_fan_in)},
              {"avg_fan_out", number(m.avg_fan_out)},
              {"avg_dependencies", number(m.avg_dependencies)},
              {"cross_package_ratio", number(m.cross_package_ratio)},
              {"external_ratio", number(m.external_ratio)}};
}
Json to_json(const CohesionMetrics& m) {
  return Json{{"scattered_module_ratio", number(m.scattered_module_ratio)},
              {"avg_module_lines", number(m.avg_module_lines)},
              {"depth_score", number(m.depth_score)},
              {"package_local_percent", number(m.package_local_percent)}};
}
Json to_json(const ComplexityMetrics& m) {
  return Json{{"cyclomatic_complexity", number(m.cyclomatic_complexity)},
              {"cycle_count", m.cycle_count},
              {"average_depth", number(m.average_depth)},
              {"fan_balance", number(m.fan_balance)}};
}
Json to_json(const StabilityMetrics& m) {
  return Json{{"instability", number(m.instability)},
              {"abstractness", number(m.abstractness)},
              {"distance", number(m.distance)},
              {"concentration", number(m.concentration)}};
}
// The overloads for the nested records must be declared above this one, since it calls them by
// plain name.
Json to_json(const PackageMetrics& m) {
  return Json{{"name", m.name},
              {"coupling", to_json(m.coupling)},
              {"cohesion", to_json(m.cohesion)},
              {"complexity", to_json(m.complexity)},
              {"stability", to_json(m.stability)},
              {"lines", m.lines},
              {"module_count", m.module_count}};
}
Json to_json(const WorkspaceMetrics& m) {
  // Starts as an explicit array: a default value is null and would stay null without packages,
  // which the reader refuses.
  Json packages = Json::array();
  for (const PackageMetrics& package : m.packages) packages.push_back(to_json(package));
  return Json{{"packages", std::move(packages)},     {"score", number(m.score)},
              {"coupling", to_json(m.coupling)},     {"cohesion", to_json(m.cohesion)},
              {"complexity", to_json(m.complexity)}, {"stability", to_json(m.stability)},
              {"package_count", m.package_count},    {"module_count", m.module_count},
              {"total_lines", m.total_lines}};
}

// A null pointer is what FieldReader::field returns after a fault, so callers can pass its result
// straight in; the error is already set by then.
void read(const Json* json, CouplingMetrics& m, std::optional<std::string>& error) {
  if (json == nullptr) return;
  FieldReader r(*json, "struct CouplingMetrics", error);
  r.number("max_fan_in", m.max_fan_in);
  r.number("avg_fan_out", m.avg_fan_out);
  r.number("avg_dependencies", m.avg_dependencies);
  r.number("cross_package_ratio", m.cross_package_ratio);
  r.number("external_ratio", m.external_ratio);
}
void read(const Json* json, CohesionMetrics& m, std::optional<std::string>& error) {
  if (json == nullptr) return;
  FieldReader r(*json, "struct CohesionMetrics", error);
  r.number("scattered_module_ratio", m.scattered_module_ratio);
  r.number("avg_module_lines", m.avg_module_lines);
  r.number("depth_score", m.depth_score);
  r.number("package_local_percent", m.package_local_percent);
}
void read(const Json* json, ComplexityMetrics& m, std::optional<std::string>& error) {
  if (json == nullptr) return;
  FieldReader r(*json, "struct ComplexityMetrics", error);
  r.number("cyclomatic_complexity", m.cyclomatic_complexity);
  r.count("cycle_count", m.cycle_count);
  r.number("average_depth", m.average_depth);
  r.number("fan_balance", m.fan_balance);
}
void read(const Json* json, StabilityMetrics& m, std::optional<std::string>& error) {
  if (json == nullptr) return;
  FieldReader r(*json, "struct StabilityMetrics", error);
  r.number("instability", m.instability);
  r.number("abstractness", m.abstractness);
  r.number("distance", m.distance);
  r.number("concentration", m.concentration);
}
void read(const Json* json, PackageMetrics& m, std::optional<std::string>& error) {
  if (json == nullptr) return;
  FieldReader r(*json, "struct PackageMetrics", error);
  r.text("name", m.name);
  // `error` is the same object that `r` refers to, so a fault inside a nested record also stops
  // the reads that follow here.
  read(r.field("coupling"), m.coupling, error);
  read(r.field("cohesion"), m.cohesion, error);
  read(r.field("complexity"), m.complexity, error);
  read(r.field("stability"), m.stability, error);
  r.count("lines", m.lines);
  r.count("module_count", m.module_count);
}
void read(const Json* json, WorkspaceMetrics& m, std::optional<std::string>& error) {
  if (json == nullptr) return;
  FieldReader r(*json, "struct WorkspaceMetrics", error);
  if (const Json* packages = r.field("packages")) {
    if (!packages->is_array()) {
      // Writing to the shared error directly has the same effect as a fault found by `r`: every
      // read below is skipped.
      error = config::invalid_type_message(found_words(*packages), "a sequence");
    } else {
      for (const Json& package : *packages) {
        // Stops at the first faulty package rather than appending empty records for the rest.
        if (error) break;
        // The reference from emplace_back is used up before the next append can move the elements.
        read(&package, m.packages.emplace_back(), error);
      }
    }
  }
  r.number("score", m.score);
  read(r.field("coupling"), m.coupling, error);
  read(r.field("cohesion"), m.cohesion, error);
  read(r.field("complexity"), m.complexity, error);
  read(r.field("stability"), m.stability, error);
  r.count("package_count", m.package_count);
  r.count("module_count", m.module_count);
  r.count("total_lines", m.total_lines);
}

// Record picks the read overload. For a PackageMetrics, {} fails on the field `name`, the first
// one asked for, though all are missing.
template <typename Record>
Result<Record> parse(std::string_view text) {
  // With exceptions off, malformed text, including extra characters after the value, gives a
  // discarded value instead of a throw.
  const Json json = Json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (json.is_discarded()) return Err(std::string("invalid JSON"));
  Record record;
  std::optional<std::string> error;
  read(&json, record, error);
  if (error) return Err(std::move(*error));
  return record;
}

}  // namespace

// Package names must be valid UTF-8, because dump() throws on other bytes by default.
std::string workspace_metrics_to_json(const WorkspaceMetrics& metrics) { return to_json(metrics).dump(); }
std::string package_metrics_to_json(const PackageMetrics& metrics) { return to_json(metrics).dump(); }

Result<WorkspaceMetrics> workspace_metrics_from_json(std::string_view text) { return parse<WorkspaceMetrics>(text); }
Result<PackageMetrics> package_metrics_from_json(std::string_view text) { return parse<PackageMetrics>(text); }

}  // namespace velkor::metrics
