/*
 * Checks that an analysis file is cut into one-minute bucket files with a manifest, and that time
 * windows are answered from those buckets. The fixture lays out one source folder inside the app's
 * cache; a test writes analysis.json there and then queries it, and the query itself builds or
 * rebuilds the buckets when needed. Tests therefore have to write the analysis before the first
 * query, and look at the bucket folder only after it. Later tests cover stale and broken caches, a
 * rewrite during a rebuild, parallel queries, and the command that starts from a video path.
 */
#include "processing/analysis_cache.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "app/folders.hpp"
#include "support/temp_home.hpp"

namespace tarvoni::processing {
namespace {

namespace fs = std::filesystem;
using testing::read_text_file;

// Times of a window's answer.
std::vector<double> times_of(const std::vector<Json>& samples) {
  std::vector<double> times;
  for (const auto& sample : samples) times.push_back(sample["time"].get<double>());
  return times;
}

class AnalysisCache : public testing::TempHomeTest {
 protected:
  // The source lies below the app's cache folder because the window command refuses videos outside
  // it. The bucket folder is only named here; the first query has to create it.
  void SetUp() override {
    source_dir = *app::app_data_dir_path() / "cache" / "job-1";
    fs::create_directories(source_dir);
    source = source_dir / "source.mp4";
    std::ofstream(source) << "video";
    buckets = source_dir / "edit-context" / "analysis-buckets";
  }
  void write_analysis(const std::string& text) { std::ofstream(source_dir / "analysis.json", std::ios::trunc) << text; }
  Result<std::vector<Json>> window(double start, double end) {
    return load_analysis_window(source_dir / "analysis.json", buckets, start, end);
  }
  // Gives nothing both when the manifest cannot be read and when its text does not parse.
  std::optional<AnalysisManifest> manifest() {
    auto text = read_text_file(buckets / "manifest.json");
    return text ? AnalysisManifest::parse(*text) : std::nullopt;
  }

  fs::path source_dir, source, buckets;
};

// A fixture analysis: samples kept as written, unusable ones counted but never bucketed.
constexpr const char* kAnalysis = R"({"version": 3, "samples": [
  {"time": 5, "faces": [1, 2]},
  {"time":59.5,"x":"a"},
  {"time": 60.0, "label": "edge"},
  {"label":"no time"},
  {"time": "7"},
  {"time": null},
  {"time": -1},
  {"time": 61, "time": 62},
  {"time": 130, "note": "third minute"},
  {"time": 60.0, "label": "same time, later in the file"},
  {"time": true},
  42,
  {"time": 700}
]})";

// The bucket number is the time divided by 60, rounded down: 59.5 goes to 0, 60.0 to 1, 130 to 2
// and 700 to 11. Six of the thirteen samples have one usable time; the other seven count in the
// manifest but appear in no bucket.
TEST_F(AnalysisCache, BuildsBucketsFromTheExactSampleTexts) {
  write_analysis(kAnalysis);
  auto samples = window(0, 600);
  ASSERT_TRUE(samples.has_value()) << samples.error();

  // The uneven spacing of the fixture must survive, which shows that samples are copied as text
  // and not parsed and written again.
  EXPECT_EQ(read_text_file(buckets / "00000.json"), R"([{"time": 5, "faces": [1, 2]},{"time":59.5,"x":"a"}])");
  EXPECT_EQ(read_text_file(buckets / "00001.json"),
            R"([{"time": 60.0, "label": "edge"},{"time": 60.0, "label": "same time, later in the file"}])");
  EXPECT_EQ(read_text_file(buckets / "00002.json"), R"([{"time": 130, "note": "third minute"}])");
  EXPECT_EQ(read_text_file(buckets / "00011.json"), R"([{"time": 700}])");
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(buckets)) names.push_back(entry.path().filename().string());
  // Directory order is unspecified, so the names are sorted first. Minutes without samples, such
  // as 3 to 10, get no file.
  std::ranges::sort(names);
  EXPECT_EQ(names, (std::vector<std::string>{"00000.json", "00001.json", "00002.json", "00011.json", "manifest.json"}));

  const auto stored = manifest();
  ASSERT_TRUE(stored.has_value());
  EXPECT_EQ(stored->samples, 13u);
  EXPECT_EQ(stored->source_size, fs::file_size(source_dir / "analysis.json"));
  const std::string manifest_text = *read_text_file(buckets / "manifest.json");
  EXPECT_TRUE(manifest_text.starts_with(R"({"version":1,"source_size":)")) << manifest_text;
  EXPECT_NE(manifest_text.find(R"(,"bucket_seconds":60.0,"samples":13})"), std::string::npos) << manifest_text;
  EXPECT_FALSE(fs::exists(source_dir / "edit-context" / "analysis-buckets.building"));
}

// Both ends of a window belong to it, so a window ending at 60 must also open bucket 1. The length
// is capped at 600 seconds: 0 to 1000 leaves out the sample at 700, while 100 to 700 just reaches
// it.
TEST_F(AnalysisCache, WindowQueries) {
  write_analysis(kAnalysis);
  const struct {
    double start, end;
    std::vector<double> times;
  } cases[] = {
      {0, 60, {5, 59.5, 60, 60}},         // 60.0 lies in the second bucket and is returned
      {60, 60, {60, 60}},                 // start equal to end
      {0, 1000, {5, 59.5, 60, 60, 130}},  // the window stops at start + 600
      {-50, 10, {5}},                     // a negative start reads from bucket 0
      {100, 700, {130, 700}},
      {1e300, 1e300 + 1, {}},  // far beyond every bucket
  };
  for (const auto& c : cases) {
    auto samples = window(c.start, c.end);
    ASSERT_TRUE(samples.has_value()) << c.start << ": " << samples.error();
    EXPECT_EQ(times_of(*samples), c.times) << c.start << " .. " << c.end;
  }
  // Equal times keep their order in the file.
  auto edge = *window(60, 60);
  EXPECT_EQ(edge[0]["label"], "edge");
  EXPECT_EQ(edge[1]["label"], "same time, later in the file");

  // Comparisons with NaN are false, so a plain test for end before start would let it through; an
  // infinite end is refused too.
  for (auto [start, end] : {std::pair{10.0, 5.0}, {std::nan(""), 5.0}, {0.0, INFINITY}})
    EXPECT_EQ(window(start, end).error(), "Rentang analisis tidak valid.");
}

TEST_F(AnalysisCache, RebuildsOnlyWhenStale) {
  write_analysis(R"({"samples":[{"time":1}]})");
  ASSERT_EQ(times_of(*window(0, 10)), (std::vector<double>{1}));

  // A current folder is used as it is: a deleted bucket gives no samples and no rebuild.
  fs::remove(buckets / "00000.json");
  EXPECT_TRUE(window(0, 10)->empty());

  // A bucket that is no array is a broken cache.
  std::ofstream(buckets / "00000.json") << R"({"time":1})";
  // The broken bucket stays in place for the next step, where the right answer can only come from
  // a rebuild.
  EXPECT_EQ(window(0, 10).error(), "Cache analisis rusak.");

  // A manifest of another version or bucket length makes the next call rebuild.
  for (const char* change : {"version", "bucket_seconds"}) {
    // Only one field of a valid manifest is altered, so the rebuild can be put down to that field
    // alone.
    auto stored = *manifest();
    if (std::string(change) == "version")
      stored.version = 2;
    else
      stored.bucket_seconds = 30;
    std::ofstream(buckets / "manifest.json", std::ios::trunc) << stored.to_text();
    EXPECT_EQ(times_of(*window(0, 10)), (std::vector<double>{1})) << change;
    EXPECT_EQ(manifest()->version, 1u);
  }

  // A rewritten analysis (new size) is cut again.
  write_analysis(R"({"samples":[{"time":1},{"time":2}]})");
  EXPECT_EQ(times_of(*window(0, 10)), (std::vector<double>{1, 2}));

  // A work folder left behind by a failed rebuild is removed first.
  const fs::path work = source_dir / "edit-context" / "analysis-buckets.building";
  // The leftover folder is not empty, so removing it must also remove its contents.
  fs::create_directories(work / "junk");
  write_analysis(R"({"samples":[{"time":3}]})");
  EXPECT_EQ(times_of(*window(0, 10)), (std::vector<double>{3}));
  EXPECT_FALSE(fs::exists(work));
}

TEST_F(AnalysisCache, AnalysisFileProblems) {
  // No analysis has been written yet, so this is the message for a missing file, as opposed to a
  // damaged one.
  EXPECT_EQ(window(0, 10).error(), "Data analisis video tidak dapat dibaca.");
  const struct {
    const char* text;
    const char* expected;
  } cases[] = {
      {"{not json", "Data analisis video rusak."},
      {R"({"samples": {"time": 1}})", "Data analisis video rusak."},
      {R"({"samples": [], "samples": []})", "Data analisis video rusak."},
      {R"([{"time": 1}])", "Data analisis video rusak."},
      {"{\"samples\":[{\"time\":1,\"t\":\"\xff\"}]}", "Data analisis video rusak."},
  };
  // Damaged means text that is no JSON, "samples" that is no array or is given twice, a top level
  // that is no object, or a byte that is not valid UTF-8.
  for (const auto& c : cases) {
    write_analysis(c.text);
    EXPECT_EQ(window(0, 10).error(), c.expected) << c.text;
  }
  // Without "samples": an empty manifest and no buckets.
  write_analysis(R"({"other": [1]})");
  EXPECT_TRUE(window(0, 10)->empty());
  // The manifest is written even with nothing to bucket, so an analysis without samples is a valid
  // empty cache and no error.
  EXPECT_EQ(manifest()->samples, 0u);

  // An older bucket folder does not stand in for a missing analysis.
  fs::remove(source_dir / "analysis.json");
  EXPECT_EQ(window(0, 10).error(), "Data analisis video tidak dapat dibaca.");
}

TEST_F(AnalysisCache, ARewriteDuringTheRebuildLeavesNoStaleBucketCurrent) {
  write_analysis(R"({"samples":[{"time":1}]})");
  const fs::path analysis = source_dir / "analysis.json";
  // The worker rewrites the analysis while the host is cutting the older text.
  auto rewrite = [&] {
    write_analysis(R"({"samples":[{"time":2},{"time":3}]})");
    // Moving the time two seconds ahead makes the change visible even where file times are coarse.
    fs::last_write_time(analysis, fs::last_write_time(analysis) + std::chrono::seconds(2));
  };
  // The callback runs inside the load, after the old text was read and before the call returns.
  // This answer may still show the old text, but the next query must notice the change and
  // rebuild.
  auto during = load_analysis_window(analysis, buckets, 0, 10, rewrite);
  ASSERT_TRUE(during.has_value()) << during.error();
  EXPECT_EQ(times_of(*during), (std::vector<double>{1}));  // what was read
  // The buckets of the older text are not taken as current for the new one.
  EXPECT_EQ(times_of(*window(0, 10)), (std::vector<double>{2, 3}));
}

TEST_F(AnalysisCache, ConcurrentQueriesOfOneSource) {
  std::string text = R"({"samples":[)";
  // Times run from 0 to 599, so the window covers ten buckets and all 2000 samples. A thread that
  // saw a half-built folder would count fewer.
  for (int i = 0; i < 2000; ++i) text += (i ? "," : "") + std::string(R"({"time":)") + std::to_string(i % 600) + "}";
  write_analysis(text + "]}");
  std::vector<std::thread> threads;
  // Sized before the threads start and never resized; each thread writes only its own element, so
  // no lock is needed. A failed query leaves 0.
  std::vector<std::size_t> counts(6);
  for (std::size_t i = 0; i < counts.size(); ++i)
    threads.emplace_back([&, i] {
      auto samples = window(0, 599);
      counts[i] = samples ? samples->size() : 0;
    });
  for (auto& thread : threads) thread.join();
  for (auto count : counts) EXPECT_EQ(count, 2000u);
}

// A time of -1 marks a sample as unusable. Only a top-level "time" counts, given once and as a
// number; an escaped spelling of the key is still recognised.
TEST(AnalysisSamples, TimesAndBucketNames) {
  const struct {
    const char* text;
    double time;
  } cases[] = {
      {R"({"time": 12.5})", 12.5},
      {R"({"a":{"time":1},"time":2})", 2},
      {R"({"time":"3"})", -1},
      {R"({"time":1,"time":1})", -1},
      {R"({})", -1},
      {"[1]", -1},
      {R"({"t\u0069me": 8})", 8},
      {R"({"time": -0.0})", -0.0},
  };
  for (const auto& c : cases) EXPECT_EQ(sample_time(c.text), c.time) << c.text;

  EXPECT_EQ(analysis_bucket_file_name(0), "00000.json");
  EXPECT_EQ(analysis_bucket_file_name(7), "00007.json");
  // Five digits are a minimum width; longer numbers are not cut.
  EXPECT_EQ(analysis_bucket_file_name(123456), "123456.json");
  EXPECT_EQ(analysis_bucket_index(59.999), 0u);
  EXPECT_EQ(analysis_bucket_index(60), 1u);
  // The quotient does not fit 64 bits, and converting it directly would be undefined, so the index
  // stops at the largest value.
  EXPECT_EQ(analysis_bucket_index(1e300), UINT64_MAX);
}

class AnalysisWindowCommand : public AnalysisCache {};

TEST_F(AnalysisWindowCommand, SourceChecksAndAnswer) {
  write_analysis(R"({"samples":[{"time":3,"v":1}]})");
  auto answer = clip_edit_analysis_window(source.string(), 0, 1000);
  ASSERT_TRUE(answer.has_value()) << answer.error();
  // The answer repeats the requested end of 1000, although samples are only looked for up to 600.
  EXPECT_EQ(*answer, (Json{{"start", 0.0}, {"end", 1000.0}, {"samples", {{{"time", 3}, {"v", 1}}}}}));

  // "cache-old" begins with the same letters as "cache", so comparing paths as plain text would
  // wrongly accept it. The file exists, which leaves its place as the only reason to refuse.
  const fs::path beside = *app::app_data_dir_path() / "cache-old" / "source.mp4";
  fs::create_directories(beside.parent_path());
  std::ofstream(beside) << "video";
  EXPECT_EQ(clip_edit_analysis_window(beside.string(), 0, 1).error(), "Sumber video berada di luar cache Tarvoni.");
  EXPECT_EQ(clip_edit_analysis_window((source_dir / "gone.mp4").string(), 0, 1).error(),
            "Sumber video tidak tersedia.");
  EXPECT_EQ(clip_edit_analysis_window(source.string(), 10, 5).error(), "Rentang analisis tidak valid.");

  fs::remove_all(*app::app_data_dir_path() / "cache");
  // The same outside file now gives another message, so a missing cache folder is reported before
  // the source's place is judged.
  EXPECT_EQ(clip_edit_analysis_window(beside.string(), 0, 1).error(), "Cache Tarvoni tidak tersedia.");
}

}  // namespace
}  // namespace tarvoni::processing
