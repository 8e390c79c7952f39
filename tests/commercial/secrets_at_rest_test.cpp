// No token of the account service reaches a file in the clear: after signing in, refreshing,
// reading the status, publishing and signing out, no file below the temporary home holds one,
// nor does a diagnostics report that was handed the session.
#include <gtest/gtest.h>

#include <fstream>
#include <set>

#include "account_fixture.hpp"
#include "app/diagnostics_report.hpp"
#include "commercial/identity_status.hpp"
#include "commercial/social_publish.hpp"

namespace tarvoni::commercial {
namespace {

namespace fs = std::filesystem;

class SecretsAtRest : public testing::AccountTest {};

TEST_F(SecretsAtRest, NoTokenIsWrittenInTheClear) {
  // A stale session: the status read refreshes it, so two generations of tokens pass by.
  const auto first = sign_in(/*age=*/4000, 3600, "access-first-generation", "refresh-first-generation");
  ASSERT_EQ(identity_status(app)->mode, "online");
  const auto second = **load_identity_session(app);
  const auto clip = home.dir().write_file("clip.mp4", std::string(5000, 'c'));
  ASSERT_TRUE(publish_social_video(app, SocialPublishRequest{"i", clip.string(), "x", "a", "t", "d", 1}));
  auto saved = app::save_diagnostics_report(
      app, Json{{"identity", Json::parse(identity_status(app)->to_json().dump())},
                {"session", Json::parse(session_record(second).dump())},
                {"auth", {{"refresh_token", second.refresh_token}, {"access_token", second.access_token}}}});
  ASSERT_TRUE(saved) << saved.error();
  ASSERT_TRUE(logout_identity(app));

  const std::set<std::string> secrets = {first.access_token, first.refresh_token, second.access_token,
                                         second.refresh_token};
  ASSERT_NE(second.access_token, first.access_token);
  std::size_t files = 0;
  for (const auto& entry : fs::recursive_directory_iterator(home.root())) {
    if (!entry.is_regular_file()) continue;
    ++files;
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (const auto& secret : secrets) {
      EXPECT_EQ(bytes.find(secret), std::string::npos) << entry.path() << " holds a token";
    }
  }
  EXPECT_GE(files, 3u);  // the clip, the report, the sign-out log (the key file too)
  EXPECT_TRUE(fs::exists(saved.value()));
}

}  // namespace
}  // namespace tarvoni::commercial
