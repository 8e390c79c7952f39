// The manager's pure parts: the capacity verdict from the benchmark's figures, the yt-dlp
// metadata it reads, the output size of a Party Clip, the clips' moment ids and result names.
#include <gtest/gtest.h>

#include "worker/clip_job/job_options.hpp"
#include "worker/clip_job/moment_identity.hpp"
#include "worker/live/capacity_benchmark.hpp"
#include "worker/live/live_stream_tools.hpp"
#include "worker/live/party_render.hpp"

namespace tarvoni::worker {
namespace {

// Checks functions that turn plain values into a verdict, a title, a size or an id, without
// starting a manager, a stream or a render. Most tests pair a normal value with the fallback used
// when it is missing, blank or of the wrong type, because options and metadata arrive as loose
// JSON. The expected numbers are written out by hand, so a changed formula shows up as a failing
// row.
TEST(CapacityVerdict, FiguresFollowTheCoresTheProxyAndTheLoad) {
  struct Case {
    unsigned cores;
    double proxy, load;
    std::string overall;
    unsigned safe, maximum, available;
  };
  // The rows agree with a maximum of cores times proxy speed (capped at 4) divided by 2, and a
  // safe figure of three quarters of that, rounded down, both at least 1. For 8 cores at 2.0 that
  // is 8 and 6; for 2 cores it is 2 and 1.5, so 1. Load then takes its share of the safe figure:
  // 4.0 on 8 cores leaves 3.
  const std::vector<Case> cases{
      {8, 2.0, 0.0, "Sangat baik", 6, 8, 6},
      {8, 2.0, 4.0, "Sangat baik", 6, 8, 3},     // half the machine busy: half the safe figure free
      {8, 9.0, 0.0, "Sangat baik", 12, 16, 12},  // a proxy above four times real time adds nothing
      {4, 2.0, 0.0, "Baik", 3, 4, 3},
      {2, 2.0, 0.0, "Terbatas", 1, 2, 1},
      {1, 0.3, 0.0, "Terbatas", 1, 1, 1},  // never below one stream
      {4, 2.0, 40.0, "Baik", 3, 4, 0},     // an overloaded machine has nothing free now
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.cores) + " cores, proxy " + std::to_string(c.proxy) + ", load " +
                 std::to_string(c.load));
    const Json verdict = capacity_verdict({c.cores, c.proxy, c.load, "libx264"});
    EXPECT_EQ(verdict["overall"], c.overall);
    EXPECT_EQ(verdict["safe_capacity"], c.safe);
    EXPECT_EQ(verdict["maximum_tested_capacity"], c.maximum);
    EXPECT_EQ(verdict["current_available_capacity"], c.available);
    // The verdict carries the proxy speed rounded to two decimals, so the expected value is
    // rounded the same way.
    EXPECT_EQ(verdict["benchmark"]["proxy_realtime"], std::round(c.proxy * 100) / 100);
    EXPECT_EQ(verdict["benchmark"]["hardware_encode"], false);
  }
}

TEST(StreamMetadata, TitleAndChannelElseUploader) {
  EXPECT_EQ(stream_metadata_of({{"title", "T"}, {"channel", "C"}, {"uploader", "U"}}).channel, "C");
  EXPECT_EQ(stream_metadata_of({{"title", "T"}, {"uploader", "U"}}).channel, "U");
  // A title that is a number, or metadata that is not an object, gives an empty string and does
  // not throw.
  EXPECT_EQ(stream_metadata_of({{"title", 3}}).title, "");
  EXPECT_EQ(stream_metadata_of(Json::array()).title, "");
  // The host is compared without regard to case and by whole labels: "nottiktok.com" ends in the
  // same letters but is another site.
  for (const auto& [url, tiktok] : std::vector<std::pair<std::string, bool>>{{"https://www.tiktok.com/@a/live", true},
                                                                             {"https://TikTok.com/@a/live", true},
                                                                             {"https://nottiktok.com/@a", false},
                                                                             {"https://www.twitch.tv/a", false},
                                                                             {"not an address", false}})
    EXPECT_EQ(is_tiktok_address(url), tiktok) << url;
}

// The pair is width then height, in 9:16. A named quality ignores the source size, so "1080p"
// holds even for a source of 180, while "auto" follows the source and falls back to 720 by 1280
// when the size is 0.
TEST(PartyOutputSize, QualityElseTheSmallestSource) {
  EXPECT_EQ(party_output_size("4k", 0), std::make_pair(2160, 3840));
  EXPECT_EQ(party_output_size("1080p", 180), std::make_pair(1080, 1920));
  EXPECT_EQ(party_output_size("auto", 1080), std::make_pair(1080, 1920));
  EXPECT_EQ(party_output_size("auto", 720), std::make_pair(720, 1280));
  EXPECT_EQ(party_output_size("auto", 0), std::make_pair(720, 1280));
}

TEST(MomentIdentity, SameSourceAndMomentOnlyShareAnId) {
  const std::string a = moment_identity("/candidates/aaaaaaaaaaaa-1.mp4", 2.0);
  // A difference of 0.0004 s must not make a new moment, so a time that comes back slightly off
  // still finds its id.
  EXPECT_EQ(a, moment_identity("/candidates/aaaaaaaaaaaa-1.mp4", 2.0004));
  EXPECT_NE(a, moment_identity("/candidates/bbbbbbbbbbbb-1.mp4", 2.0));
  EXPECT_NE(a, moment_identity("/candidates/aaaaaaaaaaaa-1.mp4", 3.0));
  EXPECT_EQ(a.rfind("moment-", 0), 0u);
  // "moment-" takes 7 characters, which leaves 16 for the part that tells moments apart.
  EXPECT_EQ(a.size(), 23u);
}

TEST(ResultTitle, TheOverrideThenTheOutputNameThenTheSource) {
  EXPECT_EQ(result_title({{"title_override", "Live A - Highlight 01"}, {"output_name", "x"}}, "src"),
            "Live A - Highlight 01");
  // An override of only spaces counts as missing, so the output name is used. An override that is
  // not text is passed over too, and with no output name the source title remains.
  EXPECT_EQ(result_title({{"title_override", "  "}, {"output_name", "Live A - Highlight 02"}}, "src"),
            "Live A - Highlight 02");
  EXPECT_EQ(result_title({{"title_override", 5}}, "src"), "src");
  EXPECT_EQ(result_title(Json(), "src"), "src");
}

}  // namespace
}  // namespace tarvoni::worker
