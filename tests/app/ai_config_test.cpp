/*
 * Tests the AI configuration from validation to disk and back. The first two tests run
 * validate_ai_config on plain values; the others use a fixture with a temporary home and save
 * through save_ai_configuration, then look at the result from three sides: the view for the page,
 * the JSON for the worker and the file itself. A null worker configuration stands for local mode.
 * Several tests build on their own earlier saves, so the order of steps inside a test matters.
 */
#include "app/ai_config.hpp"

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "app/secure_storage.hpp"
#include "support/fake_app_handle.hpp"
#include "support/recorded_output.hpp"
#include "support/temp_home.hpp"

namespace tarvoni::app {
namespace {

namespace fs = std::filesystem;
using testing::read_text_file;

// The messages are compared whole, so a changed wording in the checked code must be changed here
// too.
constexpr const char* kInvalidUrl = "Base URL tidak valid.";
constexpr const char* kHttpsRule =
    "Base URL harus HTTPS (HTTP hanya untuk localhost), tanpa kredensial, query, atau fragment.";
constexpr const char* kBadKey = "API key tidak valid.";
constexpr const char* kNeedBoth =
    "Isi Base URL dan API Key sebelum memilih input LLM. Kosongkan kedua ceklis untuk mode lokal.";
constexpr const char* kUnreadable = "Konfigurasi AI tidak dapat dibaca. Mode lokal tetap tersedia.";
constexpr const char* kKeyAgain = "Masukkan API Key lagi saat mengganti Base URL.";
constexpr const char* kSaveFailed = "Konfigurasi AI gagal disimpan. Konfigurasi sebelumnya tetap tersedia.";

TEST(ValidateAiConfig, NormalisesAndChecksInRuleOrder) {
  const std::string url_2048 = "https://a.example/" + std::string(2048 - 18, 'p');
  struct Case {
    std::string base_url;
    std::string api_key;
    bool audio;
    std::string expected;  // the normalised base URL, or "!" + the message
  };
  // Many rows sit on a boundary. A key of 4097 characters fails, while 4096 with spaces around it
  // passes because trimming comes first. A bare "?" or "#" is refused like a filled one, and
  // localhost must be the whole host, not the beginning of a longer name. The last row breaks both
  // the HTTPS rule and the key rule and expects the HTTPS message, which fixes their order. The
  // NEL literal is split in two because "def" would otherwise be read as more hex digits of the
  // escape.
  const Case cases[] = {
      // normalising
      {"  https://api.example.com/v1/ \t", "k", true, "https://api.example.com/v1"},
      {"https://api.example.com/v1//", "k", false, "https://api.example.com/v1"},
      {"\xE3\x80\x80https://api.example.com\xC2\xA0", "k", false, "https://api.example.com"},
      {"", "", false, ""},
      {"", "a-key", false, ""},  // a key alone with both switches off is fine
      // accepted forms
      {"http://localhost:11434/v1", "k", true, "http://localhost:11434/v1"},
      {"http://127.0.0.1:8080", "k", true, "http://127.0.0.1:8080"},
      {"http://[::1]:1234/api", "k", true, "http://[::1]:1234/api"},
      {"HTTP://LOCALHOST", "k", true, "HTTP://LOCALHOST"},
      {"http://127.1", "k", true, "http://127.1"},  // IPv4 shorthand for 127.0.0.1
      {"http://[0:0:0:0:0:0:0:1]", "k", true, "http://[0:0:0:0:0:0:0:1]"},
      {"HTTPS://API.EXAMPLE.COM:8443/v1", "k", true, "HTTPS://API.EXAMPLE.COM:8443/v1"},
      {url_2048, "k", true, url_2048},
      // not a URL at all
      {"api.example.com", "k", true, "!" + std::string(kInvalidUrl)},
      {"not a url", "k", false, "!" + std::string(kInvalidUrl)},
      {"https://", "k", false, "!" + std::string(kInvalidUrl)},  // loses its slashes: "https:"
      {"https://exa mple.com", "k", false, "!" + std::string(kInvalidUrl)},
      {"https://host:99999", "k", false, "!" + std::string(kInvalidUrl)},
      {"https://1.2.3.999", "k", false, "!" + std::string(kInvalidUrl)},
      // the HTTPS rule
      {"http://192.168.1.10:8000", "k", false, "!" + std::string(kHttpsRule)},
      {"http://example.com", "k", false, "!" + std::string(kHttpsRule)},
      {"http://localhost.evil.com", "k", false, "!" + std::string(kHttpsRule)},
      {"http://127.0.0.1.evil.com/v1", "k", false, "!" + std::string(kHttpsRule)},
      {"ftp://files.example.com", "k", false, "!" + std::string(kHttpsRule)},
      {"mailto:someone@example.com", "k", false, "!" + std::string(kHttpsRule)},
      {"https://user@api.example.com", "k", false, "!" + std::string(kHttpsRule)},
      {"https://user:pw@api.example.com", "k", false, "!" + std::string(kHttpsRule)},
      {"https://:pw@api.example.com", "k", false, "!" + std::string(kHttpsRule)},
      {"https://api.example.com/v1?", "k", false, "!" + std::string(kHttpsRule)},
      {"https://api.example.com/v1?x=1", "k", false, "!" + std::string(kHttpsRule)},
      {"https://api.example.com/v1#", "k", false, "!" + std::string(kHttpsRule)},
      {"https://api.example.com/#top", "k", false, "!" + std::string(kHttpsRule)},
      {url_2048 + "q", "k", false, "!" + std::string(kHttpsRule)},
      // the key
      {"https://a.example", std::string(4097, 'k'), false, "!" + std::string(kBadKey)},
      {"https://a.example", "sk-abc def", false, "!" + std::string(kBadKey)},
      {"https://a.example", "sk-abc\tdef", false, "!" + std::string(kBadKey)},
      {"https://a.example",
       "sk-abc\xC2\x85"
       "def",
       false, "!" + std::string(kBadKey)},  // NEL
      {"https://a.example", "sk-abc\x7f", false, "!" + std::string(kBadKey)},
      {"https://a.example", "sk\xE2\x80\x83x", false, "!" + std::string(kBadKey)},  // em space
      {"https://a.example", "  " + std::string(4096, 'k') + "  ", true, "https://a.example"},
      // switches need both texts
      {"", "k", true, "!" + std::string(kNeedBoth)},
      {"https://a.example", "", true, "!" + std::string(kNeedBoth)},
      {"https://a.example", "   ", true, "!" + std::string(kNeedBoth)},
      // the first broken rule decides
      {"http://example.com", "bad key", true, "!" + std::string(kHttpsRule)},
  };
  for (const auto& c : cases) {
    // validate_ai_config normalises its argument in place, so each row gets its own copy and the
    // accepted address is read back from config.
    AiConfig config{c.base_url, c.api_key, c.audio, false};
    auto checked = validate_ai_config(config);
    // The leading "!" only marks an expected refusal; it is cut off before the messages are
    // compared.
    if (c.expected.starts_with('!')) {
      ASSERT_FALSE(checked) << c.base_url.substr(0, 80);
      EXPECT_EQ(checked.error(), c.expected.substr(1)) << c.base_url.substr(0, 80);
    } else {
      ASSERT_TRUE(checked) << c.base_url.substr(0, 80) << ": " << checked.error();
      EXPECT_EQ(config.base_url, c.expected);
    }
  }
}

// The key is written back trimmed, so what is stored later has no surrounding blanks or line end.
TEST(ValidateAiConfig, TrimsTheKeyBeforeChecking) {
  AiConfig config{"https://a.example", " \tsk-123\n", false, true};
  ASSERT_TRUE(validate_ai_config(config));
  EXPECT_EQ(config.api_key, "sk-123");
}

// Helpers for the tests that touch the disk. The expected folder and file names are spelled out
// here, so a changed storage location shows up as a failure.
class AiConfiguration : public testing::TempHomeTest {
 protected:
  fs::path data_folder() const { return home.local_app_data() / "com.obrelu.zedodavivir"; }
  fs::path config_file() const { return data_folder() / "tarvoni-ai-config.dpapi"; }

  // Both switches are off unless given. A key of nullopt means none was passed, which differs from
  // an empty text, though the tests below expect the same treatment for both.
  Result<AiConfigView> save(std::string_view url, std::optional<std::string_view> key, bool audio = false,
                            bool text = false) {
    return save_ai_configuration(app, url, key, audio, text);
  }
  // Nothing but the stored file in the data folder (no temporary file left behind).
  std::vector<std::string> data_folder_names() const {
    // The names come in directory order, which is unspecified; a test expecting more than one must
    // sort them.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(data_folder())) names.push_back(entry.path().filename().string());
    return names;
  }

  testing::FakeAppHandle app;
};

// A missing file is a normal state, not an error: the view succeeds with empty values.
TEST_F(AiConfiguration, WithoutAFileTheViewIsEmptyAndTheWorkerRunsLocally) {
  auto view = get_ai_configuration(app);
  ASSERT_TRUE(view) << view.error();
  EXPECT_EQ(*view, (AiConfigView{"", false, false, false}));
  EXPECT_TRUE(worker_ai_config(app).is_null());
}

TEST_F(AiConfiguration, SaveStoresTheNormalisedConfigurationProtected) {
  auto saved = save("  https://llm.example.com/v1/ ", "  sk-live-SECRET  ", true, false);
  ASSERT_TRUE(saved) << saved.error();
  // The view's second field says only that a key exists; the key itself is not part of it.
  EXPECT_EQ(*saved, (AiConfigView{"https://llm.example.com/v1", true, true, false}));
  EXPECT_EQ(*get_ai_configuration(app), *saved);
  EXPECT_EQ(data_folder_names(), std::vector<std::string>{"tarvoni-ai-config.dpapi"});

  // On disk: protected Base64, never the key; inside: the compact record in field order.
  const auto stored = read_text_file(config_file());
  // Stops the test here if the file is missing, as the next lines dereference the text.
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->find("SECRET"), std::string::npos);
  // The search above would also pass for a file with the wrong content, so the text is decrypted
  // and compared in full.
  auto plain = run_secure_storage(UNPROTECT_SCRIPT, *stored);
  ASSERT_TRUE(plain) << plain.error();
  EXPECT_EQ(*plain, R"({"base_url":"https://llm.example.com/v1","api_key":"sk-live-SECRET","audio":true,)"
                    R"("text_with_timestamp":false})");

  // The worker gets the same values with keys sorted, so "api_key" comes first here and "base_url"
  // first in the stored record.
  EXPECT_EQ(worker_ai_config(app).dump(),
            R"({"api_key":"sk-live-SECRET","audio":true,"base_url":"https://llm.example.com/v1",)"
            R"("text_with_timestamp":false})");
}

// Keeps a stored key from following the configuration to another server without being entered
// again.
TEST_F(AiConfiguration, StoredKeyIsKeptOnlyForTheSameBaseUrl) {
  ASSERT_TRUE(save("https://llm.example.com", "sk-1", false, true));

  // Same URL (after normalising), key empty, blank or missing: the stored key stays.
  for (std::optional<std::string_view> key :
       {std::optional<std::string_view>(""), std::optional<std::string_view>("  "),
        std::optional<std::string_view>()}) {
    // The trailing slash is normalised away before the addresses are compared, so this counts as
    // the same URL.
    auto view = save("https://llm.example.com/", key, true, false);
    ASSERT_TRUE(view) << view.error();
    EXPECT_TRUE(view->has_api_key);
  }
  // The view only proves that some key exists; the worker's JSON shows it is still the first one.
  EXPECT_EQ(worker_ai_config(app)["api_key"], "sk-1");

  // Another URL, or none, without a new key: refused, nothing changes.
  const auto before = read_text_file(config_file());
  // Both switches are off in these saves, so the refusal can come only from the changed URL and
  // not from the rule that switches need both texts. Clearing the URL counts as a change too.
  for (std::string_view url : {"https://other.example.com", ""}) {
    auto moved = save(url, std::nullopt);
    ASSERT_FALSE(moved) << url;
    EXPECT_EQ(moved.error(), kKeyAgain);
  }
  // Equal file contents show that the refusals came before any write.
  EXPECT_EQ(read_text_file(config_file()), before);

  // With a new key the move is fine.
  auto with_key = save("https://other.example.com", "sk-2", true, true);
  ASSERT_TRUE(with_key) << with_key.error();
  EXPECT_EQ(worker_ai_config(app)["api_key"], "sk-2");
}

TEST_F(AiConfiguration, SwitchesNeedUrlAndKeyButLocalModeAcceptsAnything) {
  auto refused = save("", "sk-1", true, false);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), kNeedBoth);
  // A refused first save must not leave a file behind.
  EXPECT_FALSE(fs::exists(config_file()));

  auto local = save("", "sk-1", false, false);
  ASSERT_TRUE(local) << local.error();
  // Local mode accepts a key without a URL, and the view reports that key as present.
  EXPECT_EQ(*local, (AiConfigView{"", true, false, false}));

  // Both switches off: the worker gets nothing even with URL and key stored.
  ASSERT_TRUE(save("https://llm.example.com", "sk-1", false, false));
  EXPECT_TRUE(worker_ai_config(app).is_null());
  // No key is passed, but the URL is unchanged, so the stored one satisfies the switch. One switch
  // is enough for the worker to get a configuration.
  ASSERT_TRUE(save("https://llm.example.com", std::nullopt, false, true));
  EXPECT_EQ(worker_ai_config(app)["text_with_timestamp"], true);
}

TEST_F(AiConfiguration, UnreadableFileBlocksTheViewButANewSaveReplacesItKeepingItAside) {
  ASSERT_TRUE(save("https://llm.example.com", "sk-1", true, false));
  // The key that protected the file is gone (another user, another machine).
  fs::remove_all(home.config() / "com.obrelu.zedodavivir");
  // Taken after the key is removed and before any new save, to compare with the file set aside
  // later.
  const auto before = read_text_file(config_file());

  EXPECT_EQ(get_ai_configuration(app).error(), kUnreadable);
  // The configuration page recognises this answer and offers to replace the store.
  testing::expect_recorded_value(Json(get_ai_configuration(app).error()), "ai_configuration_unreadable");
  // For the worker an unreadable file means local mode, while the view reports an error.
  EXPECT_TRUE(worker_ai_config(app).is_null());
  // The old key cannot follow: a new save needs its own.
  EXPECT_EQ(save("https://llm.example.com", std::nullopt, true, false).error(), kNeedBoth);

  // A complete new configuration needs nothing from the old file, so it may take its place.
  auto saved = save("https://llm.example.com", "sk-2", true, false);
  ASSERT_TRUE(saved) << saved.error();
  EXPECT_EQ(*get_ai_configuration(app), *saved);
  EXPECT_EQ(worker_ai_config(app)["api_key"], "sk-2");
  // Nothing lost: the unreadable file sits beside the new one.
  std::vector<fs::path> aside;
  // The name after the prefix varies, so the file is found by its beginning.
  for (const auto& entry : fs::directory_iterator(data_folder()))
    if (entry.path().filename().string().starts_with("tarvoni-ai-config.dpapi.unreadable-")) aside.push_back(entry);
  // Must hold before front() is used; an empty list has no first element.
  ASSERT_EQ(aside.size(), 1u);
  EXPECT_EQ(read_text_file(aside.front()), before);

  // Valid protection, but a foreign record (a field missing): kept aside the same way.
  home.dir().write_file(config_file().lexically_relative(home.root()),
                        *run_secure_storage(PROTECT_SCRIPT, R"({"base_url":"","api_key":""})"));
  // Decryption succeeds here but the switches are missing, and the view gives the same answer as
  // for a file it cannot decrypt.
  EXPECT_EQ(get_ai_configuration(app).error(), kUnreadable);
  ASSERT_TRUE(save("", "sk-3", false, false));
  // The new store plus two files set aside: the second one did not overwrite the first.
  EXPECT_EQ(data_folder_names().size(), 3u);
}

// The rules are applied again when the worker's configuration is read, not only on saving.
TEST_F(AiConfiguration, AStoredConfigurationThatNoLongerPassesGivesTheWorkerNothing) {
  const AiConfig stored{"http://10.0.0.5:8000", "sk-1", true, true};
  // Written directly, because save_ai_configuration would refuse plain HTTP to an address other
  // than localhost.
  ASSERT_TRUE(write_secure_json(app, "tarvoni-ai-config.dpapi", stored));
  EXPECT_TRUE(worker_ai_config(app).is_null());
  auto view = get_ai_configuration(app);
  ASSERT_TRUE(view) << view.error();
  EXPECT_EQ(view->base_url, "http://10.0.0.5:8000");  // shown as stored
}

TEST_F(AiConfiguration, FailedSaveKeepsThePreviousFileAndLeavesNoTemporaryFile) {
  ASSERT_TRUE(save("https://llm.example.com", "sk-1", true, false));
  const auto before = read_text_file(config_file());
  // The stored file's name now belongs to a folder that holds something: the final move fails.
  fs::rename(config_file(), data_folder() / "kept");
  // A file cannot be renamed over a directory, so the save gets as far as its last step and fails
  // there.
  fs::create_directories(config_file() / "inside");

  auto failed = save("https://llm.example.com", "sk-2", true, false);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), kSaveFailed);
  EXPECT_TRUE(fs::is_directory(config_file() / "inside"));
  auto names = data_folder_names();
  // Sorted because the directory order is unspecified. Exactly two names prove that no temporary
  // file remains.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"kept", "tarvoni-ai-config.dpapi"}));
  // The earlier configuration, moved away by the test itself, still has its old contents.
  EXPECT_EQ(read_text_file(data_folder() / "kept"), before);
}

// Provokes three different refusals: the HTTPS rule, a key with a blank inside, and a changed URL
// while a key is stored. The first two are handed a key containing "secret", the third has it only
// in the store.
TEST_F(AiConfiguration, TheKeyNeverAppearsInMessages) {
  ASSERT_TRUE(save("https://llm.example.com", "sk-very-secret", true, false));
  const std::string messages[] = {
      save("http://example.com", "sk-very-secret").error(),
      save("https://x.example", "sk-very secret", true).error(),
      save("https://other.example", std::nullopt).error(),
  };
  for (const auto& message : messages) EXPECT_EQ(message.find("secret"), std::string::npos) << message;
}

}  // namespace
}  // namespace tarvoni::app
