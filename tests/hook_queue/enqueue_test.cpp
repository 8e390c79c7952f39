// Candidates becoming items: the fields read, dedup keys, names, the unfinished-item limit, the
// trimming of finished items and the events an insertion sends.
#include "hook_queue/enqueue.hpp"

#include <regex>

#include "hook_queue/output_names.hpp"
#include "hook_queue_fixture.hpp"

namespace tarvoni::hook_queue::test {
namespace {

// The checks shared by all rows run before the row's own. The rows differ in which keys are
// present, because the dedup key and the output name are worked out from whatever the candidate
// offers, with fallbacks for the rest.
TEST(CandidateItem, FieldsReadFromTheCandidate) {
  struct Case {
    const char* candidate;
    std::function<void(const HookQueueItem&)> check;
  };
  // A key of the wrong type does not always give way to its other spelling: stream_id 5 yields to
  // streamId "abc" and score "x" to hookScore 0.8, but highlight_index "3" leaves the index empty
  // although highlightIndex holds 3.
  const std::vector<Case> cases = {
      {R"({"path":"D:\\rec\\clip.part1.mkv"})",
       [](auto& i) {
         // Without source_ts the key is stream, index and file stem, here with the fallbacks
         // "unknown" and 0; the stem is cut at the backslash and loses only its last extension.
         // With source_ts the rounded value replaces index and stem, halves going away from zero:
         // 99.5 gives ts100, -12.5 gives ts-13.
         EXPECT_EQ(i.dedup_key, "unknown|0|clip.part1");
         // A missing index counts as 0 in the dedup key but as 01 in the name.
         EXPECT_EQ(i.output_name, "Livestream - Highlight 01");
         EXPECT_EQ(i.output_group, "Livestream");
         EXPECT_EQ(i.stream_id, "unknown");
       }},
      {R"({"path":"/r/a.mkv","stream_id":5,"streamId":"abc"})", [](auto& i) { EXPECT_EQ(i.stream_id, "abc"); }},
      {R"({"path":"/r/a.mkv","highlight_index":"3","highlightIndex":3})",
       [](auto& i) { EXPECT_FALSE(i.highlight_index); }},
      {R"({"path":"/r/a.mkv","highlightIndex":3})", [](auto& i) { EXPECT_EQ(i.highlight_index, 3u); }},
      {R"({"path":"/r/a.mkv","score":"x","hookScore":0.8,"timing":{"peak":12}})",
       [](auto& i) {
         EXPECT_EQ(i.hook_score, 0.8);
         EXPECT_EQ(i.hook_peak, 12);
       }},
      {R"({"path":"/r/a.mkv","timing":12})", [](auto& i) { EXPECT_FALSE(i.hook_peak); }},
      {R"({"path":"/r/a.mkv","stream_id":"s1","source_ts":99.5})", [](auto& i) { EXPECT_EQ(i.dedup_key, "s1|ts100"); }},
      {R"({"path":"/r/a.mkv","stream_id":"s1","source_ts":-12.5})",
       [](auto& i) { EXPECT_EQ(i.dedup_key, "s1|ts-13"); }},
      {R"({"path":"/r/.hidden","stream_id":"s","highlight_index":4})",
       [](auto& i) { EXPECT_EQ(i.dedup_key, "s|4|.hidden"); }},
      {R"({"path":"/r/a.mkv","title":"","stream_title":"   "})",
       [](auto& i) {
         EXPECT_EQ(i.output_group, "Livestream");  // blanks only: nothing left once cleaned
         EXPECT_EQ(i.output_name, "Livestream - Highlight 01");
       }},
      {R"({"path":"/r/a.mkv","stream_title":" Big Show ","highlight_index":7})",
       [](auto& i) {
         // The index is padded to two digits but never cut, so 7 gives 07 and the next row's 123
         // stays 123.
         EXPECT_EQ(i.output_name, "Big Show - Highlight 07");
         // Cleaning applies to the names built from the title; the title itself is kept as it
         // came, blanks included.
         EXPECT_EQ(i.stream_title, " Big Show ");
       }},
      {R"({"path":"/r/a.mkv","highlight_index":123})",
       [](auto& i) { EXPECT_EQ(i.output_name, "Livestream - Highlight 123"); }},
      {R"({"path":"/r/a.mkv","title":"Goal!","url":"https://x","smart_layout":{"layout":"cam_top"},"mode":"gaming","channel":"c","duration":45.4})",
       [](auto& i) {
         // A usable title is the whole name, with no "Highlight" suffix.
         EXPECT_EQ(i.output_name, "Goal!");
         EXPECT_EQ(i.source_url, "https://x");
         EXPECT_EQ(i.smart_layout, (Json{{"layout", "cam_top"}}));
         EXPECT_EQ(i.mode, "gaming");
         EXPECT_EQ(i.channel, "c");
         EXPECT_EQ(i.duration, 45.4);
       }},
      // Titles from outside never become paths.
      {R"({"path":"/r/a.mkv","title":"../../etc/passwd","stream_title":"a/b\\c:d*e?\u0007"})",
       [](auto& i) {
         // The separators become underscores, each run of dots shrinks to one, and the leading dot
         // goes: ".._.._etc_passwd", then "._._etc_passwd", then this.
         EXPECT_EQ(i.output_name, "_._etc_passwd");
         // One underscore for each replaced character, not one for each run: the question mark and
         // the control character after it leave two.
         EXPECT_EQ(i.output_group, "a_b_c_d_e__");
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.candidate);
    auto item = build_candidate_item(Json::parse(c.candidate), 5);
    ASSERT_TRUE(item);
    EXPECT_TRUE(std::regex_match(item->id, std::regex("hq[0-9a-f]{32}")));
    // Building alone leaves the item Detected; it is the insertion into the queue that makes it
    // Queued.
    EXPECT_EQ(item->status, HookStatus::Detected);
    EXPECT_EQ(item->max_attempts, 4u);
    c.check(*item);
  }
  // A candidate without a non-empty string path gives no item, and JSON that is not an object is
  // refused rather than thrown on.
  for (const char* refused : {R"(null)", R"({})", R"({"path":3})", R"({"path":""})", R"("x")"})
    EXPECT_FALSE(build_candidate_item(Json::parse(refused), 5)) << refused;
}

TEST(OutputNames, CleanedOfSeparatorsDotsAndForbiddenCharacters) {
  // The result may be empty: ".." shrinks to "." and the trimming takes that too, so a caller
  // needs a fallback name. U+0085 is two bytes but one character, hence one underscore, and a byte
  // that is not valid UTF-8 becomes U+FFFD.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"Normal title", "Normal title"},
      {"..", ""},
      {"a..b...c", "a.b.c"},
      {"<a>|\"b\"", "_a___b_"},
      {"x\xc2\x85y", "x_y"},  // U+0085
      {"Sepak bola ⚽ Piala", "Sepak bola ⚽ Piala"},
      {" . trailing. ", "trailing"},
      {"bad\xff", "bad\xef\xbf\xbd"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(clean_file_name_text(in), out) << in;
}

TEST(CandidatePaths, NormalisedForComparison) {
  EXPECT_EQ(normalize_candidate_path("\\\\?\\C:\\Rec\\CLIP.mkv"), normalize_candidate_path("c:/rec/clip.MKV"));
  // Lower-casing covers letters beyond ASCII, and the common separator is the backslash.
  EXPECT_EQ(normalize_candidate_path("/Ä/É.mkv"), "\\ä\\é.mkv");
}

class EnqueueTest : public HookQueueBench {};

// SetUp leaves the state without a host, and neither restore() nor publish_host() is called here,
// so the refusal must come before the queue is touched.
TEST_F(EnqueueTest, BeforeTheRestoreEverythingIsRejected) {
  EXPECT_EQ(enqueue_hook_candidate(*state, Json{{"path", "/a.mkv"}}), EnqueueOutcome::Rejected);
  EXPECT_TRUE(data().items.empty());
}

TEST_F(EnqueueTest, InsertSavesOnceAndSendsCreatedThenQueued) {
  // Only the host is published and no dispatcher runs, so the item stays Queued and no later event
  // joins the two expected below.
  publish_host();
  ASSERT_EQ(enqueue_hook_candidate(*state, Json{{"path", "/r/a.mkv"}, {"stream_id", "s1"}, {"source_ts", 3}}),
            EnqueueOutcome::Inserted);
  const auto items = data().items;
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].status, HookStatus::Queued);
  EXPECT_EQ(items[0].stage, "queued");
  EXPECT_EQ(items[0].detected_at, clock_ms.load());
  EXPECT_EQ(job_event_names(), (std::vector<std::string>{"JOB_CREATED", "JOB_QUEUED"}));
  // Reading the file back and comparing whole items shows that what was saved is the final Queued
  // item, not an earlier stage of it.
  auto file = parse_queue_data(testing::read_text(queue_file()));
  ASSERT_TRUE(file) << file.error();
  EXPECT_EQ(file->items, items);
  // The same candidate again, and the same file by another spelling: nothing changes.
  EXPECT_EQ(enqueue_hook_candidate(*state, Json{{"path", "/r/b.mkv"}, {"stream_id", "s1"}, {"source_ts", 3.4}}),
            EnqueueOutcome::Duplicate);
  // Without stream_id and source_ts this candidate's dedup key differs from the stored "s1|ts3",
  // so only the normalised path can match. The call above is the reverse: another path, but 3.4
  // rounds to the same ts3.
  EXPECT_EQ(enqueue_hook_candidate(*state, Json{{"path", "\\\\?\\\\R\\A.MKV"}}), EnqueueOutcome::Duplicate);
  EXPECT_EQ(queue_events().size(), 2u);
}

TEST_F(EnqueueTest, SixtyFourUnfinishedItemsMakeTheQueueFull) {
  publish_host();
  std::vector<HookQueueItem> items;
  for (int i = 0; i < 63; ++i)
    items.push_back(make_item("u" + std::to_string(i), HookStatus::Queued, "/u" + std::to_string(i)));
  // A finished item takes no room: 63 of these 64 are unfinished, so /new1 still fits as the 64th
  // and /new2 is the first one refused.
  items.push_back(make_item("done", HookStatus::Ready, "/done"));
  put_items(items);
  EXPECT_EQ(enqueue_hook_candidate(*state, Json{{"path", "/new1"}}), EnqueueOutcome::Inserted);
  EXPECT_EQ(enqueue_hook_candidate(*state, Json{{"path", "/new2"}}), EnqueueOutcome::QueueFull);
  // The queue is full by now, yet a known path is answered as a duplicate, so that check comes
  // before the limit.
  EXPECT_EQ(enqueue_hook_candidate(*state, Json{{"path", "/u3"}}), EnqueueOutcome::Duplicate);
  EXPECT_NE(log_text().find("antrean penuh; kandidat dilepas: /new2"), std::string::npos);
  // 63 queued, one finished and /new1; neither refused candidate left anything behind.
  EXPECT_EQ(data().items.size(), 65u);
}

TEST_F(EnqueueTest, FinishedItemsAreTrimmedToThreeHundredOldestFirst) {
  publish_host();
  std::vector<HookQueueItem> items;
  // Placed before all finished items to show that trimming goes by status and not by position
  // alone.
  items.push_back(make_item("waiting", HookStatus::Queued, "/w"));
  // Failed and Ready items alternate, so both kinds must count towards the one limit of 300.
  for (int i = 0; i < 305; ++i)
    items.push_back(
        make_item("f" + std::to_string(i), i % 2 ? HookStatus::Failed : HookStatus::Ready, "/f" + std::to_string(i)));
  put_items(items);
  ASSERT_EQ(enqueue_hook_candidate(*state, Json{{"path", "/new"}}), EnqueueOutcome::Inserted);
  const auto after = data().items;
  // 305 finished items lose the five oldest, f0 to f4; the 300 left, "waiting" and the new item
  // make 302.
  EXPECT_EQ(after.size(), 302u);
  EXPECT_EQ(after[0].id, "waiting");
  EXPECT_EQ(after[1].id, "f5");
  EXPECT_EQ(job_event_names(), (std::vector<std::string>{"JOB_CREATED", "JOB_QUEUED"}));
  // The trimming is announced once for all five ids, after the two job events, and takes the next
  // sequence number. It has a type of its own, so job_event_names() above does not list it.
  const Json removed = queue_events().back();
  EXPECT_EQ(removed["type"], "removed");
  EXPECT_EQ(removed["ids"], (Json{"f0", "f1", "f2", "f3", "f4"}));
  EXPECT_EQ(removed["seq"], 3);
}

}  // namespace
}  // namespace tarvoni::hook_queue::test
