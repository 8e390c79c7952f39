#include "app/diagnostics_report.hpp"

#include <filesystem>

#include <gtest/gtest.h>

#include "support/fake_app_handle.hpp"
#include "support/temp_home.hpp"

namespace tarvoni::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

TEST(SensitiveKeys, CredentialsTranscriptsAndSourceLocationsAreSensitive) {
  for (const char* key :
       {"access_token", "refreshToken", "TOKEN_TYPE", "tokens", "client_secret", "Secrets", "transcript",
        "transcript_text", "source", "Source", "SOURCE_PATH", "source_original",
        // credential-like keys beyond the three words above
        "api_key", "apiKey", "APIKey", "x-api-key", "key", "Key", "license_key", "privateKey", "password",
        "user_password", "passwd", "cookie", "Cookies", "set-cookie", "Authorization", "proxy-authorization", "auth",
        "oauth", "session", "sessionId", "youtube_session", "credentials", "bearer", "jwt", "access_key"}) {
    EXPECT_TRUE(is_sensitive_key(key)) << key;
  }
  for (const char* key : {"source_url", "sources", "source_type", "path", "output_path", "gpu", "keyframes", "hotkey",
                          "monkey", "author", "keyboard_layout", "name", "driver_version", "passes", "encoder"}) {
    EXPECT_FALSE(is_sensitive_key(key)) << key;
  }
}

TEST(RedactSensitiveKeys, RemovesMembersAtEveryDepthAndKeepsEverythingElse) {
  Json report = Json::parse(R"({
    "gpu": {"name": "RTX", "ApiKey": "sk-1", "vendor": {"cookie": "c=1", "id": 7}},
    "runs": [
      {"settings": {"deep": {"AccessToken": "t-1", "sibling": 1}}, "source": "/v/a.mp4"},
      [{"password": "p"}, {"ok": true}],
      "text mentioning token and password stays",
      42
    ],
    "youtube": {"session": {"cookies": ["a"]}, "Authorization": "Bearer x", "channel": "c"},
    "source_url": "https://example.com/v", "sources": ["s"], "transcript_text": "hello",
    "llm": {"base_url": "https://llm", "api_key": "sk-2", "has_api_key": true}
  })");
  redact_sensitive_keys(report);
  EXPECT_EQ(report, Json::parse(R"({
    "gpu": {"name": "RTX", "vendor": {"id": 7}},
    "runs": [
      {"settings": {"deep": {"sibling": 1}}},
      [{}, {"ok": true}],
      "text mentioning token and password stays",
      42
    ],
    "youtube": {"channel": "c"},
    "source_url": "https://example.com/v", "sources": ["s"],
    "llm": {"base_url": "https://llm"}
  })"));
  EXPECT_EQ(report.dump().find("sk-"), std::string::npos);

  // Scalars and arrays at the top are kept as they are (elements never removed).
  for (Json scalar : {Json("token"), Json(3.5), Json(nullptr), Json::array({1, Json::object()})}) {
    const Json before = scalar;
    redact_sensitive_keys(scalar);
    EXPECT_EQ(scalar, before);
  }
}

TEST(RedactSensitiveKeys, ScrubsSecretsThatSitInValues) {
  const struct {
    const char* text;
    const char* expected;
  } cases[] = {
      {"OPENAI_API_KEY=sk-abc123 ffmpeg", "OPENAI_API_KEY=[redacted] ffmpeg"},
      {"env: HF_TOKEN=hf_xyz; PATH=/usr/bin", "env: HF_TOKEN=[redacted]; PATH=/usr/bin"},
      {"password: hunter2, user: ana", "password: [redacted], user: ana"},
      {R"(config {"api_key": "k-1", "model": "m"})", R"(config {"api_key": "[redacted]", "model": "m"})"},
      {"fetch https://api.example.com/v1/cb?code=abc&state=xyz#top failed",
       "fetch https://api.example.com/v1/cb?code=[redacted]&state=[redacted]#top failed"},
      {"GET http://127.0.0.1:9/x?flag&sig=ZZZ", "GET http://127.0.0.1:9/x?flag&sig=[redacted]"},
      {"Authorization header Bearer eyJhbGciOi.J9.sig rejected", "Authorization header Bearer [redacted] rejected"},
      {"used sk-proj-0123456789abcdefghij for the call", "used [redacted] for the call"},
      {"key AKIAABCDEFGHIJKLMNOP leaked", "key [redacted] leaked"},
      // Nothing secret-looking: kept as it is.
      {"GPU: NVIDIA RTX 3060, driver: 535.1", "GPU: NVIDIA RTX 3060, driver: 535.1"},
      {"text mentioning token and password stays", "text mentioning token and password stays"},
      {"see https://example.com/docs/page", "see https://example.com/docs/page"},
      {"keyframes=12 hotkey=F5 basic plan", "keyframes=12 hotkey=F5 basic plan"},
  };
  for (const auto& c : cases) {
    Json value = c.text;
    redact_sensitive_keys(value);
    EXPECT_EQ(value, c.expected) << c.text;
  }

  // A setting written as a name and a value loses the value.
  Json pairs = Json::parse(R"([{"name":"api_key","value":"s3cr3t"},{"key":"AUTH_TOKEN","value":"t"},
                               {"name":"quality","value":"high"}])");
  redact_sensitive_keys(pairs);
  EXPECT_EQ(pairs, Json::parse(R"([{"name":"api_key"},{},{"name":"quality","value":"high"}])"));
}

class DiagnosticsReport : public testing::TempHomeTest {
 protected:
  fs::path diagnostics() const { return home.videos() / "Zedodavivir" / "diagnostics"; }
  testing::FakeAppHandle app;
  const std::chrono::system_clock::time_point at_ = std::chrono::system_clock::time_point(1'700'000'123s + 999ms);
};

TEST_F(DiagnosticsReport, WritesTheRedactedReportPrettyUnderATimeStampedName) {
  ASSERT_FALSE(fs::exists(home.videos() / "Zedodavivir"));
  const Json report = {{"system", {{"os", "Debian"}, {"cores", 8}}},
                       {"settings", {{"api_key", "sk-secret"}, {"quality", "high"}}},
                       {"runs", Json::array({{{"refresh_token", "r"}, {"ms", 12}}})}};
  auto path = save_diagnostics_report(app, report, at_);
  ASSERT_TRUE(path) << path.error();
  EXPECT_EQ(*path, (diagnostics() / "gpu-diagnostics-1700000123.json").string());
  EXPECT_EQ(testing::read_text_file(*path),
            "{\n"
            "  \"runs\": [\n"
            "    {\n"
            "      \"ms\": 12\n"
            "    }\n"
            "  ],\n"
            "  \"settings\": {\n"
            "    \"quality\": \"high\"\n"
            "  },\n"
            "  \"system\": {\n"
            "    \"cores\": 8,\n"
            "    \"os\": \"Debian\"\n"
            "  }\n"
            "}");
}

TEST_F(DiagnosticsReport, IsReadableByTheUserOnlyAndCapped) {
  auto path = save_diagnostics_report(app, Json{{"log", "API_KEY=abc"}}, at_);
  ASSERT_TRUE(path) << path.error();
  EXPECT_EQ(fs::status(*path).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(testing::read_text_file(*path), "{\n  \"log\": \"API_KEY=[redacted]\"\n}");

  // Deep nesting writes two spaces a level on every line: a few megabytes of message would
  // become gigabytes of report. The writer stops at the cap instead.
  Json wide = Json::array();
  for (int i = 0; i < 200'000; ++i) wide.push_back(Json::array({Json::array({Json::array({i})})}));
  auto refused = save_diagnostics_report(app, wide, at_ + 5s);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), kDiagnosticsReportTooLarge);
  EXPECT_FALSE(fs::exists(diagnostics() / "gpu-diagnostics-1700000128.json"));
}

TEST_F(DiagnosticsReport, SameSecondReplacesAndScalarsAreWrittenUnchanged) {
  ASSERT_TRUE(save_diagnostics_report(app, Json{{"first", 1}}, at_));
  auto second = save_diagnostics_report(app, Json("plain text"), at_ - 500ms);
  ASSERT_TRUE(second) << second.error();
  EXPECT_EQ(testing::read_text_file(*second), "\"plain text\"");
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(diagnostics())) files.push_back(entry.path());
  EXPECT_EQ(files, std::vector<fs::path>{*second});
}

TEST_F(DiagnosticsReport, FailuresAreReportedWithoutAReportFile) {
  // A file where the diagnostics folder belongs.
  home.dir().write_file("home/Videos/Zedodavivir/diagnostics", "in the way");
  auto blocked = save_diagnostics_report(app, Json::object(), at_);
  ASSERT_FALSE(blocked);
  EXPECT_NE(blocked.error().find("(os error "), std::string::npos) << blocked.error();

  fs::remove(diagnostics());
  auto before_epoch = save_diagnostics_report(app, Json::object(), std::chrono::system_clock::time_point(-5s));
  ASSERT_FALSE(before_epoch);
  EXPECT_TRUE(fs::is_empty(diagnostics()));

  for (const char* variable : {"HOME", "XDG_CONFIG_HOME"}) home.environment().unset(variable);
  EXPECT_EQ(save_diagnostics_report(app, Json::object(), at_).error(), "unknown path");
}

}  // namespace
}  // namespace tarvoni::app
