/*
 * Answers time-window queries over an analysis file without parsing all of it for each query.
 * load_analysis_window compares a stored manifest with the size and modification time of the
 * analysis; when they differ, rebuild_buckets scans the text, copies the samples with a usable
 * time into one file per minute and swaps the finished folder in. The query then parses just the
 * buckets it overlaps, filters their samples and sorts them. Rebuilds of one folder are serialised
 * by a lock per path, and clip_edit_analysis_window puts a check of the source path in front.
 */
#include "processing/analysis_cache.hpp"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <system_error>

#include "app/folders.hpp"
#include "core/path_containment.hpp"
#include "platform/atomic_file.hpp"
#include "core/os_error.hpp"
#include "app/approved_folders.hpp"
#include "processing/media_input_checks.hpp"
#include "processing/source_quality_probe.hpp"

namespace tarvoni::processing {

namespace fs = std::filesystem;

namespace {

// ---- A scanner over JSON text already known to be valid: it finds the exact text of values
// without decoding them.

bool is_json_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::size_t skip_space(std::string_view text, std::size_t at) {
  while (at < text.size() && is_json_space(text[at])) ++at;
  return at;
}

// Just past the closing quote of the string that starts at `at`.
std::size_t string_end(std::string_view text, std::size_t at) {
  // A backslash skips the character after it, so an escaped quote does not end the string: in
  // "a\"b" starting at 0, the quote at 3 is passed over and the result is 6.
  for (++at; at < text.size(); ++at) {
    if (text[at] == '\\') {
      ++at;
    } else if (text[at] == '"') {
      return at + 1;
    }
  }
  return text.size();
}

// Just past the value that starts at `at`.
std::size_t value_end(std::string_view text, std::size_t at) {
  if (at >= text.size()) return text.size();
  const char first = text[at];
  if (first == '"') return string_end(text, at);
  if (first == '{' || first == '[') {
    // One counter serves both kinds of bracket, which is enough because valid text nests them
    // properly. Strings are jumped over whole, so a brace inside one is not counted: in
    // [1,{"a":"}"}] the depth goes 1, 2, 1, 0.
    int depth = 0;
    while (at < text.size()) {
      const char c = text[at];
      if (c == '"') {
        at = string_end(text, at);
        continue;
      }
      if (c == '{' || c == '[') {
        ++depth;
      } else if ((c == '}' || c == ']') && --depth == 0) {
        return at + 1;
      }
      ++at;
    }
    return text.size();
  }
  while (at < text.size() && !is_json_space(text[at]) && text[at] != ',' && text[at] != ']' && text[at] != '}') ++at;
  return at;
}

// The key of a member as text (escapes decoded only when there are any).
std::optional<std::string> key_text(std::string_view quoted) {
  if (quoted.size() < 2) return std::nullopt;
  if (quoted.find('\\') == std::string_view::npos) return std::string(quoted.substr(1, quoted.size() - 2));
  auto decoded = parse_json(quoted);
  if (!decoded || !decoded->is_string()) return std::nullopt;
  return decoded->get<std::string>();
}

// Calls `visit(key, value text)` for each member of the object text; false when it is no object.
template <class Visit>
bool for_each_member(std::string_view text, Visit&& visit) {
  std::size_t at = skip_space(text, 0);
  if (at >= text.size() || text[at] != '{') return false;
  at = skip_space(text, at + 1);
  if (at < text.size() && text[at] == '}') return true;
  // Some members may already have been visited when false is returned, so callers must check the
  // result before using what they collected. A repeated key is visited again each time; spotting
  // that is left to the visitor.
  while (at < text.size() && text[at] == '"') {
    const std::size_t key_end = string_end(text, at);
    const auto key = key_text(text.substr(at, key_end - at));
    if (!key) return false;
    at = skip_space(text, key_end);
    if (at >= text.size() || text[at] != ':') return false;
    at = skip_space(text, at + 1);
    const std::size_t end = value_end(text, at);
    visit(*key, text.substr(at, end - at));
    at = skip_space(text, end);
    if (at >= text.size()) return false;
    if (text[at] == '}') return true;
    if (text[at] != ',') return false;
    at = skip_space(text, at + 1);
  }
  return false;
}

// The exact texts of the elements of the array text.
std::optional<std::vector<std::string_view>> array_elements(std::string_view text) {
  std::size_t at = skip_space(text, 0);
  if (at >= text.size() || text[at] != '[') return std::nullopt;
  // The elements are views into the given text, so they are valid only while the caller keeps that
  // text alive.
  std::vector<std::string_view> elements;
  at = skip_space(text, at + 1);
  if (at < text.size() && text[at] == ']') return elements;
  while (at < text.size()) {
    const std::size_t end = value_end(text, at);
    elements.push_back(text.substr(at, end - at));
    at = skip_space(text, end);
    if (at >= text.size()) return std::nullopt;
    if (text[at] == ']') return elements;
    if (text[at] != ',') return std::nullopt;
    at = skip_space(text, at + 1);
  }
  return std::nullopt;
}

// ---- Files

struct FileStamp {
  std::uint64_t size = 0;
  std::uint64_t modified_ns = 0;
  bool operator==(const FileStamp&) const = default;
};

std::optional<FileStamp> stamp_of(const fs::path& file) {
  std::error_code error;
  const auto size = fs::file_size(file, error);
  if (error) return std::nullopt;
  const auto written = fs::last_write_time(file, error);
  if (error) return std::nullopt;
  const auto since_epoch =
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::file_clock::to_sys(written).time_since_epoch());
  FileStamp stamp;
  stamp.size = size;
  stamp.modified_ns = since_epoch.count() < 0 ? 0 : static_cast<std::uint64_t>(since_epoch.count());
  return stamp;
}

// Creates or replaces the file with the bytes; the system's error text on failure.
Status write_whole_file(const fs::path& file, std::string_view bytes) {
  std::FILE* out = std::fopen(file.c_str(), "wb");
  if (!out) return fail(last_os_error_text());
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
  // Kept aside because fclose may overwrite errno. The close is checked as well, since buffered
  // bytes may reach the system only then and fail there.
  const int write_errno = errno;
  const bool closed = std::fclose(out) == 0;
  if (!written) return fail(os_error_text(write_errno));
  if (!closed) return fail(last_os_error_text());
  return {};
}

// Anything missing, unreadable or different counts as not current, which leads to a rebuild, so a
// damaged manifest is replaced rather than reported. Version and bucket length are compared too:
// changing either constant retires folders cut earlier.
bool buckets_current(const fs::path& analysis_file, const fs::path& bucket_dir) {
  auto text = platform::read_file(bucket_dir / "manifest.json");
  if (!text) return false;
  const auto manifest = AnalysisManifest::parse(*text);
  if (!manifest) return false;
  const auto stamp = stamp_of(analysis_file);
  if (!stamp) return false;
  return manifest->version == kAnalysisManifestVersion && manifest->source_size == stamp->size &&
         manifest->source_modified_ns == stamp->modified_ns && manifest->bucket_seconds == kAnalysisBucketSeconds;
}

Status rebuild_buckets(const fs::path& analysis_file, const fs::path& bucket_dir,
                       const std::function<void()>& after_read) {
  // Taken before the read: were the analysis rewritten while it is read or cut, the manifest then
  // names the older file, and the next query rebuilds instead of trusting stale buckets.
  const auto stamp_before = stamp_of(analysis_file);
  if (!stamp_before) return fail("Data analisis video tidak dapat dibaca.");
  auto text = platform::read_file(analysis_file);
  if (!text) return fail("Data analisis video tidak dapat dibaca.");
  if (after_read) after_read();
  // The scanner functions do not validate the text themselves and rely on this check; broken text
  // could be cut in the wrong places.
  if (!Json::accept(*text)) return fail("Data analisis video rusak.");
  const auto samples = analysis_sample_texts(*text);
  if (!samples) return fail("Data analisis video rusak.");

  std::map<std::uint64_t, std::string> buckets;
  for (const auto sample : *samples) {
    const double time = sample_time(sample);
    // sample_time answers -1.0 for a missing or unreadable time, so such samples drop out here.
    // They still count in the manifest's samples field.
    if (!std::isfinite(time) || time < 0) continue;
    // Samples at 12 and 59.9 go to bucket 0, one at 60 to bucket 1. A bracket or comma is put
    // before each sample and the closing bracket is added at writing time, so two samples a and b
    // give [a,b].
    std::string& content = buckets[analysis_bucket_index(time)];
    content += content.empty() ? "[" : ",";
    content.append(sample);
  }

  // The buckets are written to a sibling folder and renamed into place at the end, so a failed
  // write leaves the former folder untouched. Leftovers of an interrupted rebuild are removed
  // first, or old bucket files would mix with the new ones.
  fs::path work_dir = bucket_dir;
  work_dir += ".building";
  std::error_code ignored;
  fs::remove_all(work_dir, ignored);
  if (auto created = app::create_dir_all(work_dir); !created)
    return fail(created.error().context("Folder cache analisis gagal dibuat: "));
  for (auto& [index, content] : buckets) {
    content += "]";
    TRY_STATUS(write_whole_file(work_dir / analysis_bucket_file_name(index), content));
  }
  const auto stamp_after = stamp_of(analysis_file);
  if (!stamp_after) return fail("Data analisis video tidak ditemukan.");
  AnalysisManifest manifest;
  manifest.source_size = stamp_before->size;
  manifest.source_modified_ns = stamp_before->modified_ns;
  manifest.samples = samples->size();
  TRY_STATUS(write_whole_file(work_dir / "manifest.json", manifest.to_text()));
  // A rename cannot replace a directory that still has files in it, so the old folder has to go
  // first.
  fs::remove_all(bucket_dir, ignored);
  std::error_code renamed;
  fs::rename(work_dir, bucket_dir, renamed);
  if (renamed) return fail("Cache analisis gagal disimpan: " + os_error_text(renamed));
  return {};
}

// One rebuild of a bucket folder at a time within the program (they share the work folder).
std::shared_ptr<std::mutex> rebuild_lock_for(const fs::path& bucket_dir) {
  static std::mutex locks_guard;
  static std::map<fs::path, std::weak_ptr<std::mutex>> locks;
  std::lock_guard guard(locks_guard);
  // The map holds weak pointers: a mutex lives as long as some query holds it, queries arriving
  // meanwhile share it, and a later one puts a new mutex in the same slot.
  auto& slot = locks[bucket_dir];
  auto lock = slot.lock();
  if (!lock) {
    lock = std::make_shared<std::mutex>();
    slot = lock;
  }
  return lock;
}

}  // namespace

std::string AnalysisManifest::to_text() const {
  OrderedJson value;
  value["version"] = version;
  value["source_size"] = source_size;
  value["source_modified_ns"] = source_modified_ns;
  value["bucket_seconds"] = bucket_seconds;
  value["samples"] = samples;
  return to_compact_json(value);
}

std::optional<AnalysisManifest> AnalysisManifest::parse(std::string_view text) {
  auto value = parse_json_strict(text);
  if (!value || !value->is_object()) return std::nullopt;
  auto unsigned_field = [&](const char* key, std::uint64_t limit) -> std::optional<std::uint64_t> {
    const auto found = value->find(key);
    if (found == value->end() || !found->is_number_unsigned()) return std::nullopt;
    const auto number = found->get<std::uint64_t>();
    if (number > limit) return std::nullopt;
    return number;
  };
  constexpr auto kU64 = std::numeric_limits<std::uint64_t>::max();
  const auto version = unsigned_field("version", std::numeric_limits<std::uint32_t>::max());
  const auto size = unsigned_field("source_size", kU64);
  const auto modified = unsigned_field("source_modified_ns", kU64);
  const auto samples = unsigned_field("samples", kU64);
  const auto seconds = value->find("bucket_seconds");
  if (!version || !size || !modified || !samples || seconds == value->end() || !seconds->is_number())
    return std::nullopt;
  AnalysisManifest manifest;
  manifest.version = static_cast<std::uint32_t>(*version);
  manifest.source_size = *size;
  manifest.source_modified_ns = *modified;
  manifest.bucket_seconds = seconds->get<double>();
  manifest.samples = *samples;
  return manifest;
}

std::optional<std::vector<std::string_view>> analysis_sample_texts(std::string_view analysis) {
  std::optional<std::string_view> samples_text;
  bool repeated = false;
  const bool is_object = for_each_member(analysis, [&](const std::string& key, std::string_view value) {
    if (key != "samples") return;
    if (samples_text) repeated = true;
    samples_text = value;
  });
  if (!is_object || repeated) return std::nullopt;
  // A missing "samples" member is an empty analysis, not an error; the rebuild then writes a
  // folder holding just the manifest, which counts as current.
  if (!samples_text) return std::vector<std::string_view>{};
  return array_elements(*samples_text);
}

double sample_time(std::string_view sample) {
  std::optional<double> time;
  bool unreadable = false;
  const bool is_object = for_each_member(sample, [&](const std::string& key, std::string_view value) {
    if (key != "time") return;
    if (time || unreadable) {
      unreadable = true;  // a repeated "time"
      return;
    }
    if (value.empty() || !(value.front() == '-' || (value.front() >= '0' && value.front() <= '9'))) {
      unreadable = true;
      return;
    }
    double number = 0;
    // The whole value must be consumed, and a number outside the range of double, such as 1e999,
    // is reported as unreadable instead of becoming infinite.
    const auto parsed = std::from_chars(value.data(), value.data() + value.size(), number);
    if (parsed.ec != std::errc() || parsed.ptr != value.data() + value.size()) {
      unreadable = true;
      return;
    }
    time = number;
  });
  if (!is_object || unreadable || !time) return -1.0;
  return *time;
}

std::uint64_t analysis_bucket_index(double time) {
  const double quotient = std::floor(time / kAnalysisBucketSeconds);
  // Written as a negation so that NaN, for which the comparison is false, lands in bucket 0
  // together with negative times. A time of 130 gives floor(2.17), bucket 2.
  if (!(quotient > 0)) return 0;
  // The limit is 2 to the power 64; converting a double that large to a 64-bit integer is
  // undefined, so it is capped first.
  if (quotient >= 18446744073709551616.0) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(quotient);
}

std::string analysis_bucket_file_name(std::uint64_t index) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%05llu.json", static_cast<unsigned long long>(index));
  return buffer;
}

Result<std::vector<Json>> load_analysis_window(const fs::path& analysis_file, const fs::path& bucket_dir, double start,
                                               double end, const std::function<void()>& after_read) {
  if (!std::isfinite(start) || !std::isfinite(end) || start > end) return fail("Rentang analisis tidak valid.");
  // A window from 100 to 2000 is read as 100 to 700, which keeps a query to at most 11 buckets.
  const double window_end = std::min(end, start + kAnalysisLongestWindow);

  if (!buckets_current(analysis_file, bucket_dir)) {
    const auto lock = rebuild_lock_for(bucket_dir);
    std::lock_guard rebuilding(*lock);
    // Another query may have rebuilt the folder while this one waited.
    if (!buckets_current(analysis_file, bucket_dir)) TRY_STATUS(rebuild_buckets(analysis_file, bucket_dir, after_read));
  }

  struct Kept {
    double time;
    Json sample;
  };
  std::vector<Kept> kept;
  const std::uint64_t first = analysis_bucket_index(std::max(start, 0.0));
  const std::uint64_t last = analysis_bucket_index(std::max(window_end, 0.0));
  for (std::uint64_t index = first;; ++index) {
    // A minute without samples has no file, so a failed read is passed over, while a file that
    // does not hold an array is an error.
    if (auto text = platform::read_file(bucket_dir / analysis_bucket_file_name(index))) {
      auto bucket = parse_json(*text);
      if (!bucket || !bucket->is_array()) return fail("Cache analisis rusak.");
      for (auto& sample : *bucket) {
        if (!sample.is_object()) continue;
        const auto time = sample.find("time");
        if (time == sample.end() || !time->is_number()) continue;
        const double t = time->get<double>();
        // Buckets cover whole minutes, so their samples are still tested against the window, both
        // ends included: for 50 to 130, buckets 0 to 2 are read and a sample at 45 is dropped.
        if (t >= start && t <= window_end) kept.push_back({t, std::move(sample)});
      }
    }
    // Tested before the increment: with last at the largest 64-bit value, a condition of index <=
    // last would hold forever.
    if (index == last) break;
  }
  // Samples with equal times keep their order from the analysis file, because the sort is stable
  // and the rebuild appends in that order.
  std::ranges::stable_sort(kept, {}, &Kept::time);
  std::vector<Json> samples;
  samples.reserve(kept.size());
  for (auto& item : kept) samples.push_back(std::move(item.sample));
  return samples;
}

Result<Json> clip_edit_analysis_window(std::string_view source_path, double start, double end) {
  const fs::path data_dir = TRY(app::app_data_dir_path());
  const auto cache = canonical_existing_path(data_dir / app::kCacheFolderName);
  if (!cache) return fail("Cache Tarvoni tidak tersedia.");
  // Cache and source both go through canonical_existing_path, so the containment test below
  // compares paths in the same form.
  const auto source = canonical_existing_path(fs::path(std::string(source_path)));
  if (!source) return fail("Sumber video tidak tersedia.");
  if (!path_is_within(*source, *cache)) return fail("Sumber video berada di luar cache Tarvoni.");
  if (!source->has_parent_path() || source->parent_path() == *source) return fail("Folder sumber video tidak valid.");
  const fs::path folder = source->parent_path();
  auto samples =
      TRY(load_analysis_window(folder / "analysis.json", folder / "edit-context" / "analysis-buckets", start, end));
  Json answer = Json::object();
  // start and end repeat the request, even when load_analysis_window cut the window to its longest
  // length.
  answer["start"] = start;
  answer["end"] = end;
  answer["samples"] = Json(std::move(samples));
  return answer;
}

}  // namespace tarvoni::processing
