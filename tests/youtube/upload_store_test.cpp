// The protected upload records: the round trip through the current user's protection, records of
// older versions, the three texts of a store that cannot be used (the file is left as it was),
// and a save whose final move fails.
#include <gtest/gtest.h>

#include <functional>

#include "core/base64.hpp"
#include "platform/atomic_file.hpp"
#include "support/temp_home.hpp"
#include "youtube/upload_store.hpp"

namespace tarvoni::youtube {
namespace {

namespace fs = std::filesystem;

class UploadStoreTest : public testing::TempHomeTest {
 protected:
  fs::path folder() { return home.data() / "com.obrelu.zedodavivir"; }
  fs::path file() { return folder() / kStoreFileName; }
  // Two records that differ as much as they can: one with every optional field empty, one with all
  // of them filled. The later key is put in first, so the order checked in the JSON text can't
  // come from the order of insertion. The null publish_at has to survive the round trip as null.
  static UploadStore sample() {
    UploadStore store;
    store.uploads["UC-b:" + std::string(64, 'b')] =
        UploadRecord{"https://www.googleapis.com/upload/youtube/v3/videos?upload_id=2",
                     Json{{"title", "B"}},
                     std::nullopt,
                     std::nullopt,
                     false,
                     std::nullopt};
    store.uploads["UC-a:" + std::string(64, 'a')] =
        UploadRecord{"https://www.googleapis.com/upload/youtube/v3/videos?upload_id=1",
                     Json{{"title", "A"}, {"publish_at", nullptr}},
                     UploadResult{"abcdefghijk", "https://www.youtube.com/shorts/abcdefghijk", "private", false, true},
                     "job-1",
                     true,
                     "Konfirmasi publikasi YouTube gagal: x"};
    return store;
  }
};

TEST_F(UploadStoreTest, ProtectedRoundTripAndTheFileItWrites) {
  // Loading must not create the folder as a side effect; only saving does.
  EXPECT_EQ(*load_upload_store(folder()), UploadStore{});  // no file yet: empty, nothing created
  EXPECT_FALSE(fs::exists(folder()));
  ASSERT_TRUE(save_upload_store(folder(), sample()));
  EXPECT_EQ(*load_upload_store(folder()), sample());

  const std::string text = *platform::read_file(file());
  EXPECT_TRUE(base64_decode(text).has_value()) << "one line of Base64";
  EXPECT_EQ(text.find('\n'), std::string::npos);
  EXPECT_EQ(text.find("upload_id"), std::string::npos) << "nothing readable on disk";
  // The whole permission set is compared, so any right for the group or others fails, not just a
  // missing right of the owner.
  EXPECT_EQ(fs::status(file()).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  // Compact JSON, keys in order, record fields in their declared order.
  const std::string json = store_json_text(sample());
  EXPECT_TRUE(json.starts_with(R"({"uploads":{"UC-a:)")) << json;
  EXPECT_LT(json.find("UC-a"), json.find("UC-b"));
  // Cut off before the second key, so that a field of the other record can't satisfy the search
  // below.
  const std::string a = json.substr(0, json.find("UC-b"));
  std::size_t at = 0;
  for (const char* field :
       {"\"session_url\":", "\"metadata\":", "\"result\":{\"video_id\":", "\"url\":", "\"privacy_status\":",
        "\"reused\":false", "\"is_short\":true", "\"job_id\":\"job-1\"", "\"confirmed\":true"}) {
    // Each search begins where the previous field was found, so a field that stands too early is
    // not found and the order is checked along with the presence.
    const auto found = a.find(field, at);
    ASSERT_NE(found, std::string::npos) << field << " in " << a;
    at = found;
  }
  // The store must be alone in its folder; a temporary file left by the save would be a second
  // entry.
  for (const auto& entry : fs::directory_iterator(folder())) EXPECT_EQ(entry.path().filename(), kStoreFileName);
}

TEST_F(UploadStoreTest, OlderRecordsReadWithNullAndFalse) {
  const auto store = store_from_json_text(
      R"({"uploads":{"k":{"session_url":"u","metadata":{},"result":{"video_id":"v","url":"w","privacy_status":"public"}}}})");
  ASSERT_TRUE(store);
  const UploadRecord& record = store->uploads.at("k");
  EXPECT_EQ(record.job_id, std::nullopt);
  EXPECT_FALSE(record.confirmed);
  EXPECT_FALSE(record.result->reused);
  EXPECT_FALSE(record.result->is_short);
  EXPECT_EQ(store_from_json_text("{}")->uploads.size(), 0u);
  // In turn: uploads as an array, a record without its session address, a flag given as text, the
  // same key twice, and an array at the top. The doubled key is refused rather than one of the two
  // being silently dropped. Missing uploads, as in {} above, are no damage and read as an empty
  // store.
  for (const char* damaged : {R"({"uploads":[]})", R"({"uploads":{"k":{"metadata":{}}}})",
                              R"({"uploads":{"k":{"session_url":"u","metadata":{},"confirmed":"yes"}}})",
                              R"({"uploads":{},"uploads":{}})", "[]"}) {
    EXPECT_FALSE(store_from_json_text(damaged)) << damaged;
  }
}

TEST_F(UploadStoreTest, StoresThatCannotBeUsedAreLeftAlone) {
  // Protection with a key kept elsewhere plays the part of another user: what it writes is well
  // formed but can't be opened with the default key.
  const auto other_user = platform::user_data_protection(home.root() / "other-key");
  struct Case {
    std::string name;
    std::function<void()> make;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"unreadable", [&] { fs::create_directories(file()); }, "Catatan upload YouTube tidak dapat dibaca."},
      {"another user's", [&] { ASSERT_TRUE(save_upload_store(folder(), sample(), other_user.get())); },
       "Catatan upload YouTube tidak dapat dibuka dengan kunci pribadi akun Linux ini."},
      {"not Base64", [&] { testing::write_text(file(), "*** not protected ***"); },
       "Catatan upload YouTube tidak dapat dibuka dengan kunci pribadi akun Linux ini."},
      {"damaged JSON",
       [&] {
         // The broken JSON is protected with the proper key, so decoding and opening succeed and
         // only the parser fails. That separates this text from the one for a wrong key.
         const auto protection = platform::user_data_protection();
         testing::write_text(file(), base64_encode(*protection->protect(R"({"uploads":{"k":)")));
       },
       "Catatan upload YouTube rusak; jangan menimpa sebelum diperiksa."},
  };
  for (const auto& c : cases) {
    // The first case leaves a folder in the file's place, so everything is removed before the next
    // one is made.
    fs::remove_all(folder());
    fs::create_directories(folder());
    c.make();
    // The content is taken before loading and compared after it. Where a folder stands in the
    // file's place there is nothing to read, and both steps are left out.
    const auto before = fs::is_regular_file(file()) ? *platform::read_file(file()) : std::string();
    const auto loaded = load_upload_store(folder());
    ASSERT_FALSE(loaded) << c.name;
    EXPECT_EQ(loaded.error(), c.error) << c.name;
    if (fs::is_regular_file(file())) {
      EXPECT_EQ(*platform::read_file(file()), before) << c.name;
    }
  }
}

TEST_F(UploadStoreTest, AFailedMoveKeepsWhatWasThereAndLeavesNoTemporaryFile) {
  // A folder in the store's place cannot be replaced by a file.
  fs::create_directories(file() / "kept");
  const auto saved = save_upload_store(folder(), sample());
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error(), "Catatan upload YouTube gagal diperbarui. Data sebelumnya dipertahankan.");
  EXPECT_TRUE(fs::is_directory(file() / "kept"));
  std::vector<fs::path> left;
  for (const auto& entry : fs::directory_iterator(folder())) left.push_back(entry.path().filename());
  // Exactly one entry, the folder that was there before: the temporary file is gone although the
  // move failed.
  EXPECT_EQ(left, std::vector<fs::path>{kStoreFileName});

  // A file where the folder should be.
  fs::remove_all(folder());
  // Now the folder itself can't be created, so the save fails at an earlier step and gives a
  // different text.
  testing::write_text(folder(), "x");
  EXPECT_EQ(save_upload_store(folder(), sample()).error(), "Folder penyimpanan YouTube tidak dapat dibuat.");
}

}  // namespace
}  // namespace tarvoni::youtube
