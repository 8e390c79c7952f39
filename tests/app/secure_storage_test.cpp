/*
 * Checks secret storage at two levels: run_secure_storage turns bytes into Base64 text and back,
 * and write_secure_json and read_secure_json keep typed records in the app's data folder on top of
 * that. Each test gets a temporary home, so keys and records stay apart from the real account. The
 * failure cases look at both the message and the disk, since a failed read or write must leave the
 * existing record as it was. The last test covers the atomic file replacement on its own.
 */
#include "app/secure_storage.hpp"

#include <sys/resource.h>

#include <csignal>
#include <filesystem>

#include <gtest/gtest.h>

#include "core/utf8.hpp"
#include "support/fake_app_handle.hpp"
#include "support/temp_home.hpp"

namespace tarvoni::app {
namespace {

namespace fs = std::filesystem;
using testing::read_text_file;

// A record whose declared field order differs from the sorted one.
struct Session {
  std::string zeta;
  int alpha = 0;
};
// OrderedJson keeps insertion order, so zeta is written first; a sorted object would put alpha
// there, and the round-trip test would notice.
void to_json(OrderedJson& json, const Session& session) {
  json = OrderedJson::object();
  json["zeta"] = session.zeta;
  json["alpha"] = session.alpha;
}
// at() throws on a missing key and get() on a wrong type. The damaged-record cases rely on both to
// reach the "rusak" message.
void from_json(const Json& json, Session& session) {
  session.zeta = json.at("zeta").get<std::string>();
  session.alpha = json.at("alpha").get<int>();
}

// Fails every operation with a fixed description.
class FailingProtection : public platform::DataProtection {
 public:
  explicit FailingProtection(std::string description) : description_(std::move(description)) {}
  Result<std::string> protect(std::string_view) override { return fail(description_); }
  Result<std::string> unprotect(std::string_view) override { return fail(description_); }

 private:
  std::string description_;
};

class SecureStorage : public testing::TempHomeTest {
 protected:
  fs::path data_folder() const { return home.local_app_data() / "com.obrelu.zedodavivir"; }
  fs::path record_file() const { return data_folder() / "session.dpapi"; }

  testing::FakeAppHandle app;
};

// A shape check, not a decoder: the text must be non-empty, a multiple of four long and free of
// white space, while "=" is accepted at any position.
bool is_base64_line(std::string_view text) {
  if (text.empty() || text.size() % 4 != 0) return false;
  for (char c : text)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '/' && c != '=') return false;
  return true;
}

TEST_F(SecureStorage, ProtectsToOneBase64LineAndUnprotectsThroughSurroundingWhiteSpace) {
  // The length is passed because a plain literal would end at the embedded NUL: 7 + 2 + 6 + 1 = 16
  // bytes, including one that is not valid UTF-8.
  const std::string plain("secret \0\xff bytes\n", 16);
  auto encoded = run_secure_storage(PROTECT_SCRIPT, plain);
  ASSERT_TRUE(encoded) << encoded.error();
  EXPECT_TRUE(is_base64_line(*encoded)) << *encoded;
  EXPECT_EQ(encoded->find("secret"), std::string::npos);

  for (const std::string& stored : {*encoded, *encoded + "\r\n", "  \t" + *encoded + "\n\n"}) {
    auto back = run_secure_storage(UNPROTECT_SCRIPT, stored);
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ(*back, plain);
  }
}

TEST_F(SecureStorage, FailureDescriptionsAreTrimmedAndCutAfter240Characters) {
  // 239 letters and the first two-byte character make 240 characters but 241 bytes, so a cut
  // counted in bytes would split that character. The second one and the tail are dropped.
  const std::string long_description = std::string(239, 'a') + "\xC3\xA9\xC3\xA9 tail";
  const struct {
    std::string description;
    std::string message;
  } cases[] = {
      {"  key mismatch\n", "key mismatch"},
      {" \n\t ", "Penyimpanan aman dengan kunci pribadi akun Linux ini gagal."},
      {"", "Penyimpanan aman dengan kunci pribadi akun Linux ini gagal."},
      // 239 ASCII letters and then a two-byte character: the cut keeps that character whole.
      {long_description, std::string(239, 'a') + "\xC3\xA9"},
      {"bad \xFF byte", "bad \xEF\xBF\xBD byte"},
  };
  // A description that is blank after trimming gives way to a fixed message, and an invalid byte
  // is replaced by U+FFFD.
  for (const auto& c : cases) {
    FailingProtection protection(c.description);
    for (auto script : {PROTECT_SCRIPT, UNPROTECT_SCRIPT}) {
      // "AAAA" is valid Base64, so unprotecting gets past the decoding step and reaches the
      // failing protection.
      auto result = run_secure_storage(protection, script, "AAAA");
      ASSERT_FALSE(result);
      EXPECT_EQ(result.error(), c.message);
    }
  }
}

TEST_F(SecureStorage, UnprotectRefusesTextThatIsNotBase64OrFromAnotherKey) {
  // The spaces and the exclamation mark lie outside the Base64 alphabet, so this fails before any
  // key matters.
  auto not_base64 = run_secure_storage(UNPROTECT_SCRIPT, "this is not base64!");
  ASSERT_FALSE(not_base64);
  EXPECT_EQ(not_base64.error(), "Protected data is not valid Base64 text.");

  auto encoded = run_secure_storage(PROTECT_SCRIPT, "for this user only");
  ASSERT_TRUE(encoded) << encoded.error();
  // Another user's key folder: the blob cannot be opened, and the description says why.
  testing::TempDir other_config("other-user");
  home.environment().set("XDG_CONFIG_HOME", other_config.path().string());
  auto foreign = run_secure_storage(UNPROTECT_SCRIPT, *encoded);
  ASSERT_FALSE(foreign);
  EXPECT_FALSE(foreign.error().empty());
  // The limit counts characters, so the check uses utf8_length and not the byte size.
  EXPECT_LE(utf8_length(foreign.error()), 240u);
}

TEST_F(SecureStorage, JsonRecordRoundTripKeepsFieldOrderAndKeyAwayFromTheRecord) {
  // An absent record is a success holding an empty optional, hence one check on the result and
  // another on its value.
  auto none = read_secure_json<Session>(app, "session.dpapi");
  ASSERT_TRUE(none) << none.error();
  EXPECT_FALSE(*none);

  ASSERT_TRUE(write_secure_json(app, "session.dpapi", Session{"tok-123", 7}));
  auto stored = read_text_file(record_file());
  ASSERT_TRUE(stored);
  EXPECT_TRUE(is_base64_line(*stored)) << *stored;
  EXPECT_EQ(stored->find("tok-123"), std::string::npos);
  // Unprotecting the file by hand shows the exact JSON text, which a typed read would hide, and
  // with it the field order.
  auto plain = run_secure_storage(UNPROTECT_SCRIPT, *stored);
  ASSERT_TRUE(plain) << plain.error();
  EXPECT_EQ(*plain, R"({"zeta":"tok-123","alpha":7})");

  auto back = read_secure_json<Session>(app, "session.dpapi");
  ASSERT_TRUE(back && *back) << (back ? "absent" : back.error());
  EXPECT_EQ((*back)->zeta, "tok-123");
  EXPECT_EQ((*back)->alpha, 7);

  // Overwriting replaces the record; nothing but the record lives in the data folder.
  ASSERT_TRUE(write_secure_json(app, "session.dpapi", Session{"tok-456", 8}));
  EXPECT_EQ((*read_secure_json<Session>(app, "session.dpapi"))->zeta, "tok-456");
  std::vector<fs::path> names;
  for (const auto& entry : fs::directory_iterator(data_folder())) names.push_back(entry.path().filename());
  EXPECT_EQ(names, std::vector<fs::path>{"session.dpapi"});
}

TEST_F(SecureStorage, AFolderOfTheRecordsNameCountsAsAbsent) {
  // Creates the data folder along with a directory at the very path where the record file would
  // be.
  fs::create_directories(record_file());
  auto read = read_secure_json<Session>(app, "session.dpapi");
  ASSERT_TRUE(read) << read.error();
  EXPECT_FALSE(*read);
}

TEST_F(SecureStorage, DamagedRecordsAreReportedAndLeftAsTheyWere) {
  // Protects the broken text properly, so that unprotecting succeeds and the failure comes from
  // reading the JSON.
  auto protect = [](std::string_view plain) { return *run_secure_storage(PROTECT_SCRIPT, plain); };
  const struct {
    std::string file_content;
    std::optional<std::string> message;  // nothing: any message but the "rusak" one
  } cases[] = {
      {protect("{\"zeta\":\"x\"}"), "Secure Identity cache rusak."},          // field missing
      {protect("{\"zeta\":1,\"alpha\":2}"), "Secure Identity cache rusak."},  // wrong type
      {protect("not json at all"), "Secure Identity cache rusak."},
      {protect("{\"zeta\":\"x\",\"alpha\":1} trailing"), "Secure Identity cache rusak."},
      {"%%% not base64 %%%", "Protected data is not valid Base64 text."},
      {"AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA", std::nullopt},  // Base64, but no blob of ours
  };
  fs::create_directories(data_folder());
  for (const auto& c : cases) {
    // write_file is given a path relative to the temporary home, so the absolute record path is
    // converted first.
    home.dir().write_file(record_file().lexically_relative(home.root()), c.file_content);
    auto read = read_secure_json<Session>(app, "session.dpapi");
    ASSERT_FALSE(read) << c.file_content;
    if (c.message)
      EXPECT_EQ(read.error(), *c.message);
    else
      EXPECT_NE(read.error(), "Secure Identity cache rusak.");
    EXPECT_EQ(read_text_file(record_file()), c.file_content) << "a failed read changes nothing";
  }
}

// Writes past 64 bytes fail (EFBIG, even for root), as on a full disk: the old record survives.
TEST_F(SecureStorage, FailedWriteKeepsThePreviousRecord) {
  ASSERT_TRUE(write_secure_json(app, "session.dpapi", Session{"old", 1}));
  const auto before = read_text_file(record_file());

  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  // Exceeding RLIMIT_FSIZE raises SIGXFSZ, which ends the process by default. With the signal
  // ignored, the write returns EFBIG instead.
  const auto previous_handler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  // Only the soft limit is lowered; the hard limit stays, so the process may raise the soft one
  // again afterwards.
  small.rlim_cur = 64;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  // The 500 letters alone take the record far past 64 bytes, so the write cannot complete under
  // the limit.
  auto written = write_secure_json(app, "session.dpapi", Session{std::string(500, 'n'), 2});
  ::setrlimit(RLIMIT_FSIZE, &saved);
  // Limit and handler are both restored before the next assertion, because a failing ASSERT
  // returns at once and would leave them in place for later tests.
  std::signal(SIGXFSZ, previous_handler);

  ASSERT_FALSE(written);
  EXPECT_EQ(written.error(), "File too large (os error 27)");
  EXPECT_EQ(read_text_file(record_file()), before);
  EXPECT_EQ((*read_secure_json<Session>(app, "session.dpapi"))->zeta, "old");
}

TEST_F(SecureStorage, ReplaceFileAtomicMovesOverExistingOrMissingTargets) {
  const auto from = home.dir().write_file("a/new.tmp", "new");
  const auto existing = home.dir().write_file("a/target", "old");
  ASSERT_TRUE(replace_file_atomic(from, existing));
  EXPECT_EQ(read_text_file(existing), "new");
  EXPECT_FALSE(fs::exists(from));

  const auto second = home.dir().write_file("a/second.tmp", "2");
  const auto missing = home.root() / "a" / "fresh";
  ASSERT_TRUE(replace_file_atomic(second, missing));
  EXPECT_EQ(read_text_file(missing), "2");

  // A missing source is reported with the system's text, and the target keeps the content of the
  // earlier move.
  auto gone = replace_file_atomic(home.root() / "a" / "nothing.tmp", existing);
  ASSERT_FALSE(gone);
  EXPECT_EQ(gone.error(), "No such file or directory (os error 2)");
  EXPECT_EQ(read_text_file(existing), "new");
}

}  // namespace
}  // namespace tarvoni::app
