// The protected session file and the sign-out log.
#include "commercial/identity_session.hpp"

#include <gtest/gtest.h>

#include "account_fixture.hpp"
#include "app/secure_storage.hpp"
#include "core/base64.hpp"
#include "platform/atomic_file.hpp"
#include "platform/data_protection.hpp"

namespace tarvoni::commercial {
namespace {

namespace fs = std::filesystem;
using testing::AccountTest;

// Checks the protected session file and the sign-out log with real files in the fixture's data
// directory. The session file is approached from both ends: a test stores through the production
// call and decrypts the result itself, or plants chosen plaintext and loads it through the
// production call. Loading has three outcomes that the tests keep apart: an error, success without
// a session, and success with one, which is why results are unwrapped twice. The log test drives
// the fixture's clock, because each line starts with its time.
class SessionStore : public AccountTest {
 protected:
  fs::path session_file() { return data_dir() / "identity-session.dpapi"; }
  // Protects `plain` with the user's key and writes it as the session file.
  void write_plain(const std::string& plain, const std::string& around = "") {
    // ASSERT_TRUE leaves only this helper, so after a failed protect the calling test runs on
    // without a newly written file.
    auto encoded = app::run_secure_storage(app::PROTECT_SCRIPT, plain);
    ASSERT_TRUE(encoded) << encoded.error();
    testing::write_text(session_file(), around + *encoded + around);
  }
  // A function that returns a value cannot use ASSERT, so a failed unprotect is recorded and an
  // empty string returned instead of reading a missing value.
  std::string plain_of_file() {
    auto plain = app::run_secure_storage(app::UNPROTECT_SCRIPT, testing::read_text(session_file()));
    EXPECT_TRUE(plain) << plain.error();
    return plain.value_or("");
  }
};

TEST_F(SessionStore, StoresTheCompactRecordInFieldOrderAndLoadsItBack) {
  const IdentitySession session{"at", "rt", "Bearer", 3600, 1700000000};
  ASSERT_TRUE(store_identity_session(app, session));
  // Compared as text, not as parsed JSON, because member order and the absence of spaces are part
  // of what is checked.
  EXPECT_EQ(
      plain_of_file(),
      R"({"access_token":"at","refresh_token":"rt","token_type":"Bearer","expires_in":3600,"obtained_at":1700000000})");
  const std::string text = testing::read_text(session_file());
  EXPECT_EQ(text.find_first_of(" \n\r\t"), std::string::npos);  // one Base64 line, no final line break
  EXPECT_TRUE(base64_decode(text).has_value());
  auto loaded = load_identity_session(app);
  ASSERT_TRUE(loaded && *loaded);
  EXPECT_EQ(**loaded, session);
}

TEST_F(SessionStore, NoFileOrAFolderInItsPlaceIsNoSession) {
  auto none = load_identity_session(app);
  ASSERT_TRUE(none);
  EXPECT_FALSE(none->has_value());
  // The folder takes the exact path of the session file, so the path exists but holds nothing to
  // read.
  fs::create_directories(session_file());
  none = load_identity_session(app);
  ASSERT_TRUE(none);
  EXPECT_FALSE(none->has_value());
  clear_identity_session(app);  // a folder is not removed and nothing is reported
}

TEST_F(SessionStore, ReadsRecordsStrictly) {
  struct Case {
    std::string plain;
    bool ok;
    std::uint64_t obtained_at = 0;
  };
  // Has no braces and no expires_in, so each case can add, reorder or repeat members around it.
  const std::string base = R"("access_token":"a","refresh_token":"r","token_type":"Bearer")";
  // A missing obtained_at reads as 0, an unknown member is ignored, and member order and trailing
  // blanks do not matter. Numbers must be plain unsigned integers that fit 64 bits:
  // 18446744073709551616 is 2^64, one more than the largest. A null token, a repeated member and
  // text after the closing brace are refused too.
  const std::vector<Case> cases = {
      {"{" + base + R"(,"expires_in":3600})", true, 0},
      {"{" + base + R"(,"expires_in":3600,"obtained_at":5,"scope":"openid"})", true, 5},
      {R"({"obtained_at":7,"expires_in":1,)" + base + "}  \n", true, 7},
      {"{" + base + R"(,"expires_in":-1})", false},
      {"{" + base + R"(,"expires_in":3600.5})", false},
      {"{" + base + R"(,"expires_in":"3600"})", false},
      {R"({"access_token":null,"refresh_token":"r","token_type":"Bearer","expires_in":1})", false},
      {"{" + base + R"(,"refresh_token":"r2","expires_in":1})", false},
      {"{" + base + R"(,"expires_in":1} x)", false},
      {"{" + base + R"(,"expires_in":18446744073709551616})", false},
      {"[]", false},
  };
  for (const auto& c : cases) {
    write_plain(c.plain);
    auto loaded = load_identity_session(app);
    if (c.ok) {
      ASSERT_TRUE(loaded && *loaded) << c.plain << (loaded ? "" : loaded.error());
      EXPECT_EQ((*loaded)->obtained_at, c.obtained_at);
    } else {
      ASSERT_FALSE(loaded) << c.plain;
      // Each malformed record gives this one message, whichever rule it broke.
      EXPECT_EQ(loaded.error(), "Secure Identity cache rusak.");
    }
  }
}

TEST_F(SessionStore, BlanksAndLineBreaksAroundTheTextAreIgnored) {
  // The blanks go around the Base64 text in the file, not into the JSON that was protected.
  write_plain(R"({"access_token":"a","refresh_token":"r","token_type":"Bearer","expires_in":1})", " \r\n ");
  auto loaded = load_identity_session(app);
  ASSERT_TRUE(loaded && *loaded) << (loaded ? "" : loaded.error());
  EXPECT_EQ((*loaded)->access_token, "a");
}

TEST_F(SessionStore, AFileProtectedForAnotherUserFailsWithTheUnprotectMessageAndStays) {
  testing::TempDir other_key;
  // The foreign key lives in its own directory, apart from the one the fixture's user has.
  auto foreign = platform::user_data_protection(other_key.path());
  auto encoded = app::run_secure_storage(*foreign, app::PROTECT_SCRIPT, R"({"access_token":"a"})");
  ASSERT_TRUE(encoded);
  testing::write_text(session_file(), *encoded);
  // The user's own key must exist for the blob to be "another key's".
  ASSERT_TRUE(app::run_secure_storage(app::PROTECT_SCRIPT, "x"));
  auto loaded = load_identity_session(app);
  ASSERT_FALSE(loaded);
  EXPECT_EQ(loaded.error(), "The data was protected for another user or key and cannot be unprotected here.");
  // A failed load must leave the file alone, since it may still be readable with the right key.
  EXPECT_TRUE(fs::exists(session_file()));
}

TEST_F(SessionStore, AStoreReplacesTheFileAndNeverWritesIntoTheOldOne) {
  // A refresh that dies half-way must not leave a half-written only copy: the new session goes
  // to a new file that is moved over the old one, so the old content stays whole until then.
  ASSERT_TRUE(store_identity_session(app, IdentitySession{"old", "r", "Bearer", 1, 1}));
  const fs::path old_copy = data_dir() / "old-inode";
  // The link gives the old file a second name. Had the second store written in place, the text
  // read through this name would change too.
  fs::create_hard_link(session_file(), old_copy);
  const std::string old_text = testing::read_text(old_copy);
  ASSERT_TRUE(store_identity_session(app, IdentitySession{"new", "r2", "Bearer", 2, 2}));
  EXPECT_EQ(testing::read_text(old_copy), old_text);
  EXPECT_EQ((*load_identity_session(app))->access_token, "new");
  // The trailing dot in the prefix leaves out the session file itself and matches only leftovers
  // named after it.
  for (const auto& entry : fs::directory_iterator(data_dir())) {
    EXPECT_FALSE(entry.path().filename().string().starts_with("identity-session.dpapi.")) << entry.path();
  }
}

TEST_F(SessionStore, ClearingRemovesTheFileAndIgnoresAMissingOne) {
  ASSERT_TRUE(store_identity_session(app, IdentitySession{"a", "r", "Bearer", 1, 1}));
  clear_identity_session(app);
  EXPECT_FALSE(fs::exists(session_file()));
  clear_identity_session(app);
}

TEST_F(SessionStore, LogLinesAreCleanedCutAndStamped) {
  // Stamps are whole seconds: 1'700'000'123'456 ms becomes 1700000123, with the 456 ms dropped.
  clock.set_wall_ms(1'700'000'123'456);
  // CR and LF each become one space, hence two spaces in the expected line. A raw line break would
  // split the entry.
  append_identity_logout_log(app, "user_logout", "satu\r\ndua");
  append_identity_logout_log(app, "server_revoked", std::string(1000, 'y'));
  // A clock before 1970 is stamped 0, not -5.
  clock.set_wall_ms(-5000);
  append_identity_logout_log(app, "any reason", "z");
  EXPECT_EQ(testing::read_text(data_dir() / "identity-logout.log"),
            "1700000123\tuser_logout\tsatu  dua\n"
            "1700000123\tserver_revoked\t" +
                std::string(300, 'y') +
                "\n"
                "0\tany reason\tz\n");
}

}  // namespace
}  // namespace tarvoni::commercial
