/*
 * Compares fresh JSON output with a stored file, either exactly or by shape, and reports
 * differences as GoogleTest failures. Both comparisons fetch the stored value through
 * recorded_or_record(), which in recording mode overwrites the file and leaves nothing to compare.
 * Failures are non-fatal, so each function carries on or returns by itself after one.
 */
#include "support/recorded_output.hpp"

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/atomic_file.hpp"

namespace tarvoni::testing {

namespace {

// Integers and fractions are one kind, so 1 recorded and 1.5 now is no difference; null and a
// string are.
std::string kind_of(const Json& value) {
  if (value.is_number()) return "number";
  return value.type_name();
}

// Every place where the two values differ in shape, as "<path>: <what>".
void shape_differences(const Json& recorded, const Json& real, const std::string& at, std::vector<std::string>& out) {
  if (kind_of(recorded) != kind_of(real)) {
    out.push_back(at + ": recorded " + kind_of(recorded) + ", now " + kind_of(real));
    return;
  }
  // The first pass finds members that vanished; the second finds new ones and descends into those
  // both sides have.
  if (recorded.is_object()) {
    for (const auto& [key, value] : recorded.items())
      if (!real.contains(key)) out.push_back(at + "." + key + ": recorded, now missing");
    for (const auto& [key, value] : real.items()) {
      if (!recorded.contains(key))
        out.push_back(at + "." + key + ": new, not recorded");
      else
        shape_differences(recorded[key], value, at + "." + key, out);
    }
  } else if (recorded.is_array() && !recorded.empty() && !real.empty()) {
    // Only the first elements are compared, so they stand for the whole array. An empty array on
    // either side matches any other array.
    shape_differences(recorded[0], real[0], at + "[0]", out);
  }
}

std::filesystem::path recorded_file(std::string_view name) {
  return std::filesystem::path(TARVONI_SOURCE_DIR) / "tests" / "fixtures" / "recorded" / (std::string(name) + ".json");
}

// The recorded value, or nothing after recording the real one (TARVONI_RECORD_OUTPUT=1).
std::optional<Json> recorded_or_record(const Json& real, const std::filesystem::path& file) {
  // Only the exact value "1" records; any other value compares as usual.
  const char* record = std::getenv("TARVONI_RECORD_OUTPUT");
  if (record && std::string_view(record) == "1") {
    auto written = platform::write_file_atomic(file, real.dump(2) + "\n");
    EXPECT_TRUE(written) << written.error();
    return std::nullopt;
  }
  auto text = platform::read_file(file);
  EXPECT_TRUE(text) << file << ": " << text.error() << " (record it with TARVONI_RECORD_OUTPUT=1)";
  // Nothing is returned here too, but the expectation above has already failed the test, so
  // callers can simply skip the comparison.
  if (!text) return std::nullopt;
  auto recorded = parse_json(*text);
  EXPECT_TRUE(recorded) << file << " is no JSON";
  return recorded;
}

}  // namespace

void expect_recorded_value(const Json& real, std::string_view name) {
  const auto file = recorded_file(name);
  const auto recorded = recorded_or_record(real, file);
  if (recorded) {
    EXPECT_EQ(*recorded, real) << "the output differs from " << file
                               << " (the interface's tests read that file; record it again with "
                                  "TARVONI_RECORD_OUTPUT=1 and update the page)";
  }
}

void expect_recorded_shape(const Json& real, std::string_view name) {
  const auto file = recorded_file(name);
  const auto recorded = recorded_or_record(real, file);
  if (!recorded) return;
  std::vector<std::string> differences;
  // The name is the root of each path, so a difference in "page" reads like "page.items[0].id:
  // new, not recorded".
  shape_differences(*recorded, real, std::string(name), differences);
  std::string joined;
  for (const auto& d : differences) joined += "\n  " + d;
  EXPECT_TRUE(differences.empty()) << "the output differs from " << file
                                   << " (the interface's tests read that file; record it again with "
                                      "TARVONI_RECORD_OUTPUT=1 and update the page):"
                                   << joined;
}

// Never records, even with the variable set. A missing or unparsable file fails the test and
// yields a null value, which the caller must be able to handle.
Json read_recorded(std::string_view name) {
  const auto file = recorded_file(name);
  auto text = platform::read_file(file);
  EXPECT_TRUE(text) << file << ": " << (text ? "" : text.error()) << " (record it with TARVONI_RECORD_OUTPUT=1)";
  auto recorded = text ? parse_json(*text) : std::nullopt;
  EXPECT_TRUE(recorded) << file << " is no JSON";
  return recorded ? *recorded : Json();
}

}  // namespace tarvoni::testing
