// Live-stream search: the query's normalisation and length rule, the clamped result count, the
// worker's command line, and the stand-in worker's answers with and without yt-dlp.
#include "stand_in_worker.hpp"
#include "../processing/oneshot_fixture.hpp"
#include "multistream/livestream_search.hpp"

namespace tarvoni::multistream::test {
namespace {

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

// White space is trimmed and collapsed before the length is judged, so "  a  " counts as one
// character and is refused, while a hundred letters with two spaces on either side pass.
TEST(LiveSearchQuery, NormalisedAndBounded) {
  const std::string hundred(100, 'q');
  // Each of these characters takes three bytes in UTF-8. A hundred of them make 300 bytes and must
  // still pass, which shows that the limit counts characters and not bytes.
  std::string hundred_wide;
  for (int i = 0; i < 100; ++i) hundred_wide += "日";
  // White space includes more than ASCII: the ideographic space, the no-break space and the em
  // space are trimmed or collapsed too. The last two pairs test both sides of the upper limit, 100
  // and 101.
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases{
      {"  a  ", std::nullopt},
      {"a \t\n b", "a b"},
      {"\u3000 live\u00a0 stream \u2003", "live stream"},
      {"   \t  ", std::nullopt},
      {"", std::nullopt},
      {hundred, hundred},
      {hundred + "q", std::nullopt},
      {"  " + hundred + "  ", hundred},
      {hundred_wide, hundred_wide},
      {hundred_wide + "日", std::nullopt},
  };
  for (const auto& [query, expected] : cases) {
    SCOPED_TRACE(query);
    auto checked = checked_search_query(query);
    if (expected) {
      ASSERT_TRUE(checked) << checked.error();
      EXPECT_EQ(*checked, *expected);
    } else {
      ASSERT_FALSE(checked);
      // Too short and too long share one message.
      EXPECT_EQ(checked.error(), "Pencarian harus berisi 2 sampai 100 karakter.");
    }
  }
  // A missing count means 12; a given one is clamped to 1 through 20, so 0 becomes 1 and 21
  // becomes 20.
  for (const auto& [given, limit] : std::vector<std::pair<std::optional<std::uint64_t>, std::uint64_t>>{
           {std::nullopt, 12}, {0, 1}, {5, 5}, {20, 20}, {21, 20}, {500, 20}})
    EXPECT_EQ(search_result_limit(given), limit);
}

class LiveSearchTest : public processing::test::OneShotTest {};

TEST_F(LiveSearchTest, TheWorkerGetsTheQueryAsOneArgumentAndItsAnswerComesBackUnchanged) {
  // The key "anything" has no meaning to the search; it is there to show that the answer is passed
  // through without filtering.
  const Json answer{{"results", Json::array({{{"title", "x"}}})}, {"anything", 1}};
  arm_script([&](auto& s) { s.stdout_json(answer); });
  auto result = run_multistream_search(app, "a b", 1, search);
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(*result, answer);
  const Strings args = worker_args();
  ASSERT_GE(args.size(), 4u);
  // Only the first four arguments are fixed here; more may follow. The query holds a space and
  // must still be a single element.
  EXPECT_EQ(Strings(args.begin(), args.begin() + 4), (Strings{"--multistream-search", "a b", "--search-limit", "1"}));
}

class StandInSearchTest : public processing::test::OneShotTest {
 protected:
  void SetUp() override {
    OneShotTest::SetUp();
    SKIP_WITHOUT_STAND_IN_WORKER();
    install_tool("worker", stand_in_worker());
    bin = home.dir().make_dir("tools");
  }
  void use_path(const std::string& path) { home.environment().set("PATH", path); }
  fs::path bin;
};

TEST_F(StandInSearchTest, WithoutYtDlpTheSearchFailsSayingWhy) {
  // PATH names only the empty folder, so a yt-dlp installed on the machine cannot be found.
  use_path(bin.string());
  auto result = run_multistream_search(app, "music live", 5, search);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "Pencarian live membutuhkan yt-dlp. Pasang yt-dlp agar siaran langsung dapat dicari.");
}

// The answer is the list of rows the page lists: live entries only, in the page's field names.
TEST_F(StandInSearchTest, YtDlpsLiveEntriesBecomeThePagesRows) {
  // A yt-dlp that notes its arguments and answers a flat search page.
  const fs::path args_file = home.dir().path() / "yt-dlp-args";
  // With a limit of 2, "abc" is kept, "def" is dropped because its stream is over, the third entry
  // lacks an id, "ghi" is kept although it has no live_status, and "jkl" comes too late.
  const Json page{{"entries",
                   {{{"id", "abc"},
                     {"title", "Live one"},
                     {"channel", "Chan"},
                     {"live_status", "is_live"},
                     {"concurrent_view_count", 4200},
                     {"thumbnails", {{{"url", "https://i.example/s.jpg"}}}}},
                    {{"id", "def"},
                     {"title", "Was live"},
                     {"uploader", "Up"},
                     {"live_status", "was_live"},
                     {"url", "https://www.youtube.com/watch?v=def"}},
                    {{"title", "no id"}},
                    {{"id", "ghi"}, {"title", "third"}, {"uploader", "Up"}},
                    {{"id", "jkl"}, {"title", "over the limit"}}}}};
  // Arguments are noted one per line, so neighbouring ones can be checked as a pair. The quoted
  // EOF keeps the shell from expanding anything inside the JSON.
  const fs::path tool = home.dir().write_file(
      "tools/yt-dlp", "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '" + args_file.string() +
                          "'; done\ncat <<'EOF'\n" + page.dump() + "\nEOF\n");
  fs::permissions(tool, fs::perms::owner_all);
  // The script needs `cat` from the system folders; its own folder comes first so that it wins
  // over an installed yt-dlp.
  use_path(bin.string() + ":/usr/bin:/bin");
  auto result = run_multistream_search(app, "lo-fi & chill", 2, search);
  ASSERT_TRUE(result) << result.error();
  ASSERT_TRUE(result->is_array()) << result->dump();
  ASSERT_EQ(result->size(), 2u) << result->dump();
  // The entry has no url of its own, so the row's address is built from the id.
  EXPECT_EQ((*result)[0], Json({{"video_id", "abc"},
                                {"url", "https://www.youtube.com/watch?v=abc"},
                                {"title", "Live one"},
                                {"channel", "Chan"},
                                {"thumbnail", "https://i.example/s.jpg"},
                                {"viewers", 4200},
                                {"recommended", true},
                                {"recommendation_score", 72.5}}));
  EXPECT_EQ((*result)[1]["video_id"], "ghi");
  // Without a channel the uploader's name is used, and a missing viewer count stays null instead
  // of turning into 0.
  EXPECT_EQ((*result)[1]["channel"], "Up");
  EXPECT_EQ((*result)[1]["viewers"], nullptr);
  EXPECT_EQ((*result)[1]["recommended"], false);
  EXPECT_EQ((*result)[1]["recommendation_score"], 0.0);
  const auto args = testing::read_text_file(args_file).value_or("");
  EXPECT_NE(args.find("--playlist-end\n2\n"), std::string::npos) << args;
  // The query must be percent-encoded: a bare "&" would end the search_query parameter after
  // "lo-fi ".
  EXPECT_NE(args.find("search_query=lo-fi%20%26%20chill&"), std::string::npos) << args;
}

TEST_F(StandInSearchTest, AFailingYtDlpIsTheAnswer) {
  const fs::path tool = home.dir().write_file("tools/yt-dlp", "#!/bin/sh\necho 'ERROR: network down' >&2\nexit 1\n");
  fs::permissions(tool, fs::perms::owner_all);
  use_path(bin.string() + ":/usr/bin:/bin");
  auto result = run_multistream_search(app, "news", 3, search);
  ASSERT_FALSE(result);
  // Both parts are needed: the search's own wording, and the tool's message from standard error
  // that tells the user the cause.
  EXPECT_NE(result.error().find("Pencarian live gagal"), std::string::npos) << result.error();
  EXPECT_NE(result.error().find("network down"), std::string::npos) << result.error();
}

}  // namespace
}  // namespace tarvoni::multistream::test
