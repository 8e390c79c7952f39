// The item record: its three written forms, byte for byte, and the rules for reading it back.
#include <gtest/gtest.h>

#include "hook_queue/hook_events.hpp"
#include "hook_queue/hook_item.hpp"
#include "hook_queue/queue_data.hpp"

namespace tarvoni::hook_queue {
namespace {

// Mixes set and unset fields so that the written forms show both values and nulls. The quotes, the
// line break and the "é" test the escaping: the first two are escaped, the letter is written as it
// is.
HookQueueItem sample_item() {
  HookQueueItem item;
  item.id = "hq01";
  item.dedup_key = "s1|ts13";
  item.status = HookStatus::Rendering;
  item.stage = "rendering";
  item.progress = 85.5;
  item.message = "say \"hi\"\n";
  // The keys are given out of alphabetical order on purpose; every written form must sort them as
  // a, b, status.
  item.ai_review = Json{{"status", "applied"}, {"b", 1}, {"a", 2}};
  item.path = "/v/é.mkv";
  item.stream_id = "s1";
  item.highlight_index = 7;
  item.source_ts = 12.5;
  item.hook_score = 0.8;
  // A whole number in a floating-point field, which must be written as 100.0 and not as 100.
  item.duration = 100;
  item.output_name = "A - Highlight 07";
  item.output_group = "A";
  item.attempts = 2;
  item.retry_count = 1;
  item.job_id = "job_1";
  item.detected_at = 1;
  item.created_at = 1;
  item.updated_at = 2;
  return item;
}

// Whole texts are compared, so a renamed key, a changed order, other spacing or a number written
// differently fails here. A deliberate change to an item's fields has to be made in all three
// expected texts.
TEST(HookItemForms, FileCommandAndEventAreByteExact) {
  QueueData data;
  data.items.push_back(sample_item());
  data.settings = nullptr;
  // The file form is indented by two spaces, keeps the item's fields in a fixed order rather than
  // an alphabetical one, and ends without a line break. Fields that are not set are written as
  // null instead of being left out. The paused flag and the concurrency of 2 are the defaults of
  // QueueData, since the test does not set them.
  EXPECT_EQ(serialize_queue_data(data), R"({
  "schema_version": 2,
  "items": [
    {
      "id": "hq01",
      "dedup_key": "s1|ts13",
      "status": "RENDERING",
      "stage": "rendering",
      "progress": 85.5,
      "message": "say \"hi\"\n",
      "ai_review": {
        "a": 2,
        "b": 1,
        "status": "applied"
      },
      "path": "/v/é.mkv",
      "stream_id": "s1",
      "stream_title": null,
      "channel": null,
      "source_url": null,
      "highlight_index": 7,
      "source_ts": 12.5,
      "hook_score": 0.8,
      "hook_peak": null,
      "duration": 100.0,
      "mode": null,
      "smart_layout": null,
      "output_name": "A - Highlight 07",
      "output_group": "A",
      "attempts": 2,
      "retry_count": 1,
      "max_attempts": 4,
      "error": null,
      "failed_stage": null,
      "failed_at": null,
      "job_id": "job_1",
      "not_before_ms": null,
      "cancel_requested": false,
      "output_path": null,
      "output_dir": null,
      "metadata_path": null,
      "source_path": null,
      "clip": null,
      "detected_at": 1,
      "created_at": 1,
      "updated_at": 2
    }
  ],
  "paused": false,
  "concurrency": 2,
  "settings": null,
  "download_output_dir": null,
  "render_output_dir": null
})");

  // The values are matched to members by position: sequence 5, not paused, concurrency 2, no
  // settings, then the budget's capacity 2, active 1, multistream 1 and two zeros. Reordering the
  // members would move these values to other keys.
  HookQueueSnapshot snapshot{5, false, 2, false, {2, 1, 1, 0, 0}, {sample_item()}};
  // The snapshot has the file's field order inside each item but no spaces or line breaks, and it
  // says only whether settings exist, not what they are.
  EXPECT_EQ(serialize_hook_queue_snapshot(snapshot),
            R"({"seq":5,"paused":false,"concurrency":2,"has_settings":false,)"
            R"("budget":{"capacity":2,"active":1,"multistream":1,"dashboard":0,"party":0},"items":[)"
            R"({"id":"hq01","dedup_key":"s1|ts13","status":"RENDERING","stage":"rendering","progress":85.5,)"
            R"("message":"say \"hi\"\n","ai_review":{"a":2,"b":1,"status":"applied"},"path":"/v/é.mkv",)"
            R"("stream_id":"s1","stream_title":null,"channel":null,"source_url":null,"highlight_index":7,)"
            R"("source_ts":12.5,"hook_score":0.8,"hook_peak":null,"duration":100.0,"mode":null,)"
            R"("smart_layout":null,"output_name":"A - Highlight 07","output_group":"A","attempts":2,)"
            R"("retry_count":1,"max_attempts":4,"error":null,"failed_stage":null,"failed_at":null,)"
            R"("job_id":"job_1","not_before_ms":null,"cancel_requested":false,"output_path":null,)"
            R"("output_dir":null,"metadata_path":null,"source_path":null,"clip":null,"detected_at":1,)"
            R"("created_at":1,"updated_at":2}]})");

  // The event form is a plain Json object, whose keys come out alphabetically; the values are the
  // same as in the other two forms.
  EXPECT_EQ(hook_item_json(sample_item()).dump(),
            R"({"ai_review":{"a":2,"b":1,"status":"applied"},"attempts":2,"cancel_requested":false,)"
            R"("channel":null,"clip":null,"created_at":1,"dedup_key":"s1|ts13","detected_at":1,)"
            R"("duration":100.0,"error":null,"failed_at":null,"failed_stage":null,"highlight_index":7,)"
            R"("hook_peak":null,"hook_score":0.8,"id":"hq01","job_id":"job_1","max_attempts":4,)"
            R"("message":"say \"hi\"\n","metadata_path":null,"mode":null,"not_before_ms":null,)"
            R"("output_dir":null,"output_group":"A","output_name":"A - Highlight 07","output_path":null,)"
            R"("path":"/v/é.mkv","progress":85.5,"retry_count":1,"smart_layout":null,"source_path":null,)"
            R"("source_ts":12.5,"source_url":null,"stage":"rendering","status":"RENDERING",)"
            R"("stream_id":"s1","stream_title":null,"updated_at":2})");
}

// JSON has no infinity or NaN, so such a number is written as null. Its key stays, which is why
// the field count still holds for this item.
TEST(HookItemForms, EveryFormHasAll38KeysAndNonFiniteNumbersAreNull) {
  HookQueueItem item;
  item.progress = std::numeric_limits<double>::infinity();
  item.source_ts = std::nan("");
  // Both builders are held to the same constant, so a field added to one of them and forgotten in
  // the other fails here.
  EXPECT_EQ(hook_item_json(item).size(), kHookItemFieldCount);
  EXPECT_EQ(hook_item_ordered_json(item).size(), kHookItemFieldCount);
  EXPECT_TRUE(hook_item_json(item)["progress"].is_null());
  EXPECT_TRUE(hook_item_json(item)["source_ts"].is_null());
}

// Everything but the path must equal a default-constructed item, so the reader has no defaults of
// its own that could drift from the struct's. The default status is Queued, unlike the Detected
// that build_candidate_item gives.
TEST(HookItemReading, OnlyAPathGivesTheDefaults) {
  auto item = read_hook_item(Json{{"path", "/a.mkv"}});
  ASSERT_TRUE(item) << item.error();
  HookQueueItem expected;
  expected.path = "/a.mkv";
  EXPECT_EQ(*item, expected);
  EXPECT_EQ(item->status, HookStatus::Queued);
  EXPECT_EQ(item->stage, "queued");
  EXPECT_EQ(item->max_attempts, 4u);
}

TEST(HookItemReading, AcceptedAndRefusedValues) {
  struct Case {
    const char* text;
    bool ok;
    std::function<void(const HookQueueItem&)> check;
  };
  // Reading is stricter than building from a candidate. Two spellings of one field in the same
  // object refuse the item instead of one winning, and status words are matched exactly, so
  // "queued" passes and "Queued" does not. Integers go by their written type and range: 2.0 and
  // 1e3 are refused although they are whole, and so is 4294967296, one more than 32 bits can hold.
  // Null is accepted only where the field may be empty, as highlight_index may and progress and id
  // may not.
  const std::vector<Case> cases = {
      {R"({"status":"running"})", true, [](auto& i) { EXPECT_EQ(hook_item_json(i)["status"], "DOWNLOADING"); }},
      {R"({"status":"queued"})", true, [](auto& i) { EXPECT_EQ(i.status, HookStatus::Queued); }},
      {R"({"status":"Queued"})", false, nullptr},
      {R"({"source_url":"a","url":"b"})", false, nullptr},
      {R"({"hook_score":1,"score":2})", false, nullptr},
      {R"({"url":"u","score":0.5})", true,
       [](auto& i) {
         // The short spellings are accepted when they stand alone; it was the pair of both in the
         // rows above that was refused.
         EXPECT_EQ(i.source_url, "u");
         EXPECT_EQ(i.hook_score, 0.5);
       }},
      {R"({"created_ms":5,"updated_ms":6})", true,
       [](auto& i) {
         // The other spelling is understood on reading but not kept: writing the item again uses
         // created_at and updated_at only.
         const Json j = hook_item_json(i);
         EXPECT_EQ(j["created_at"], 5);
         EXPECT_EQ(j["updated_at"], 6);
         EXPECT_FALSE(j.contains("created_ms"));
       }},
      {R"({"attempts":2.0})", false, nullptr},
      {R"({"attempts":-1})", false, nullptr},
      {R"({"attempts":4294967296})", false, nullptr},
      {R"({"failed_at":1e3})", false, nullptr},
      {R"({"progress":null})", false, nullptr},
      {R"({"id":null})", false, nullptr},
      {R"({"progress":42})", true, [](auto& i) { EXPECT_EQ(hook_item_json(i)["progress"].dump(), "42.0"); }},
      {R"({"highlight_index":null})", true, [](auto& i) { EXPECT_FALSE(i.highlight_index); }},
      {R"({"unknown":{"deep":[1,2]},"path":"p"})", true,
       [](auto& i) {
         // An unknown key does not refuse the item, but it is dropped, so reading and writing a
         // file again loses it.
         EXPECT_FALSE(hook_item_json(i).contains("unknown"));
         EXPECT_EQ(hook_item_json(i).size(), kHookItemFieldCount);
       }},
      {R"({"smart_layout":{"z":1,"a":[true]}})", true,
       [](auto& i) { EXPECT_EQ(hook_item_ordered_json(i)["smart_layout"].dump(), R"({"a":[true],"z":1})"); }},
      {R"([1,2])", false, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto item = read_hook_item(Json::parse(c.text));
    // The reader's own error text is printed when a row expected to pass is refused.
    EXPECT_EQ(item.has_value(), c.ok) << (item ? "" : item.error());
    // Refused rows carry a null check, and a row wrongly accepted must not call it, so both the
    // item and the function are tested first.
    if (item && c.check) c.check(*item);
  }
}

// Nulls written for unset fields must come back as empty, and the nested review as an equal
// object. The comparison covers the whole item, so a field that is written but not read back fails
// here if sample_item() gives it a value other than its default; a new field should therefore get
// one there.
TEST(HookItemReading, AWrittenItemReadsBackEqual) {
  const HookQueueItem item = sample_item();
  auto back = read_hook_item(hook_item_json(item));
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(*back, item);
}

}  // namespace
}  // namespace tarvoni::hook_queue
