// Relinking, deleting, opening and the free-space check of result folders.
#include <sys/stat.h>

#include <filesystem>
#include <vector>

#include <gtest/gtest.h>

#include "app/approved_folders.hpp"
#include "results/clip_metadata_path.hpp"
#include "results/clip_source_relink.hpp"
#include "results/desktop_locations.hpp"
#include "results/job_artifacts_deletion.hpp"
#include "support/temp_home.hpp"

namespace tarvoni::results {
namespace {

namespace fs = std::filesystem;

class ResultFoldersTest : public testing::TempHomeTest {
 protected:
  fs::path root() const { return home.videos() / "Zedodavivir"; }
  // Lies outside root(), so results here are refused until a test approves this folder.
  fs::path custom() const { return home.root() / "Drive" / "Render"; }
  fs::path store() const { return home.data() / "com.obrelu.zedodavivir" / app::kApprovedFoldersFileName; }
  fs::path write(const fs::path& file, std::string_view text) const {
    testing::write_text(file, text);
    return file;
  }
  // Returns the path of metadata.json, not of the folder. That file is also what makes the folder
  // recognisable to deletion.
  fs::path make_result(const fs::path& folder) const {
    write(folder / "clip_1.mp4", "video");
    return write(folder / "metadata.json", R"({"clips": [{"path": "clip_1.mp4"}], "title": "T"})");
  }
  // home lives in the base class, so it is ready when this member is built from store() and
  // root(). Each test gets its own instance, with no approvals carried over from another test.
  app::ApprovedFolders approved{store(), root()};
};

// ---- relink ---------------------------------------------------------------------------------

TEST_F(ResultFoldersTest, RelinkWritesSortedTwoSpaceJsonThroughATemporaryFile) {
  // The input is on one line with its keys out of order, at the top level and inside the clip, so
  // the expected text shows that both levels are sorted and indented.
  const fs::path metadata = write(root() / "Job" / "metadata.json",
                                  R"({"title": "T", "clips": [{"z": 1, "a": 2}], "source_temporary": true})");
  const fs::path source = write(home.root() / "new source.mp4", "video");
  ASSERT_TRUE(relink_clip_source(approved, metadata.string(), source.string()));

  // Both source fields hold the canonical path, so the expectation must resolve links in the
  // temporary home as well.
  const std::string canonical_source = fs::canonical(source).string();
  EXPECT_EQ(testing::read_text(metadata),
            "{\n"
            "  \"clips\": [\n"
            "    {\n"
            "      \"a\": 2,\n"
            "      \"z\": 1\n"
            "    }\n"
            "  ],\n"
            "  \"source_cache\": \"" +
                canonical_source +
                "\",\n"
                "  \"source_original\": \"" +
                canonical_source +
                "\",\n"
                "  \"source_temporary\": false,\n"
                "  \"title\": \"T\"\n"
                "}");
  // A leftover .tmp file would mean that the temporary file was not moved over metadata.json.
  for (const auto& entry : fs::directory_iterator(metadata.parent_path()))
    EXPECT_FALSE(entry.path().filename().string().ends_with(".tmp")) << entry.path();
}

TEST_F(ResultFoldersTest, RelinkRewritesOnlyAResultsOwnMetadata) {
  const fs::path source = write(home.root() / "source.mp4", "video");
  const std::string settings = R"({"theme": "dark"})";
  const fs::path user_json = write(home.home() / "Documents" / "settings.json", settings);
  const fs::path other_name = write(root() / "Job" / "config.json", settings);
  const fs::path capital = write(root() / "Job2" / "Metadata.json", settings);
  // "Zedodavivir2" begins with the root's own name. A plain text prefix test would take it for a
  // folder inside the root; the comparison has to go by whole path components.
  const fs::path sibling = write(home.videos() / "Zedodavivir2" / "Job" / "metadata.json", settings);
  fs::create_directories(root());
  // By its text this path is inside the root, but it resolves to Documents. The case passes only
  // if links are resolved before the place is judged.
  fs::create_directory_symlink(home.home() / "Documents", root() / "docs-link");
  write(home.home() / "Documents" / "metadata.json", settings);

  // The last row names a .txt file that does not exist and still gets the extension message, so
  // the extension is judged before existence. "gone" has the right name and only lacks the file,
  // which gives the message of its own. Metadata.json shows that the name is compared with its
  // case.
  const struct {
    fs::path metadata;
    std::string expected;
  } cases[] = {
      {user_json, "Metadata clip berada di luar folder hasil Tarvoni."},
      {other_name, "Metadata clip berada di luar folder hasil Tarvoni."},
      {capital, "Metadata clip berada di luar folder hasil Tarvoni."},
      {sibling, "Metadata clip berada di luar folder hasil Tarvoni."},
      {root() / "docs-link" / "metadata.json", "Metadata clip berada di luar folder hasil Tarvoni."},
      {root() / "gone" / "metadata.json", "Metadata clip tidak tersedia."},
      {root() / "Job" / "metadata.txt", "File harus memakai ekstensi .json."},
  };
  for (const auto& c : cases) {
    auto relinked = relink_clip_source(approved, c.metadata.string(), source.string());
    ASSERT_FALSE(relinked) << c.metadata;
    EXPECT_EQ(relinked.error(), c.expected) << c.metadata;
  }
  // A refusal must leave the bytes alone, the file behind the link included.
  for (const auto& file : {user_json, other_name, capital, sibling, home.home() / "Documents" / "metadata.json"})
    EXPECT_EQ(testing::read_text(file), settings) << file;
}

TEST_F(ResultFoldersTest, RelinkInAFolderTheUserApproved) {
  const fs::path metadata = make_result(custom() / "Job");
  // The upper-case extension is accepted for a replacement source.
  const fs::path source = write(home.root() / "source.MOV", "video");
  EXPECT_EQ(relink_clip_source(approved, metadata.string(), source.string()).error(),
            "Metadata clip berada di luar folder hasil Tarvoni.");
  // Approval of the parent is enough for the "Job" folder below it. Nothing else changes between
  // the refused and the accepted call.
  ASSERT_TRUE(approved.approve(custom()));
  ASSERT_TRUE(relink_clip_source(approved, metadata.string(), source.string()));
  EXPECT_NE(testing::read_text(metadata).find("\"source_temporary\": false"), std::string::npos);
}

// metadata.json in a result folder can be anything another program put there: a FIFO must not
// hold up the serial command thread, nor a huge file fill the memory.
TEST_F(ResultFoldersTest, RelinkReadsOnlyARegularMetadataFileOfBoundedSize) {
  const fs::path source = write(home.root() / "source.mp4", "video");
  const fs::path fifo = root() / "Fifo" / "metadata.json";
  fs::create_directories(fifo.parent_path());
  // Opening a FIFO for reading normally blocks until a writer appears, so an importer that opened
  // it blindly would hang this test instead of failing it.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(relink_clip_source(approved, fifo.string(), source.string()).error(), "not a regular file");

  const fs::path huge = root() / "Huge" / "metadata.json";
  fs::create_directories(huge.parent_path());
  // One byte over the limit. The content is not valid JSON either, so the size message shows that
  // the file is turned away before it is parsed.
  fs::resize_file(write(huge, "{"), kMaxMetadataBytes + 1);
  EXPECT_EQ(relink_clip_source(approved, huge.string(), source.string()).error(),
            "file larger than " + std::to_string(kMaxMetadataBytes) + " bytes");
}

TEST_F(ResultFoldersTest, RelinkRefusals) {
  const fs::path metadata = write(root() / "Job" / "metadata.json", R"({"clips": []})");
  const fs::path source = write(home.root() / "source.mp4", "video");
  const fs::path upper = write(root() / "Up" / "metadata.json", R"({"clips": []})");
  // The accepted counterpart: the same metadata text and the same source work, so the refusals
  // below come from what each of them changes.
  EXPECT_TRUE(relink_clip_source(approved, upper.string(), source.string()));

  // A folder and a missing file get the same message, as neither is a file that can serve as the
  // source.
  EXPECT_EQ(relink_clip_source(approved, metadata.string(), home.root().string()).error(),
            "File source pengganti tidak tersedia.");
  EXPECT_EQ(relink_clip_source(approved, metadata.string(), (home.root() / "none.mp4").string()).error(),
            "File source pengganti tidak tersedia.");
  write(metadata, "not json");
  EXPECT_EQ(relink_clip_source(approved, metadata.string(), source.string()).error(),
            "Metadata hasil bukan JSON valid.");
  // This parses as JSON but is an array, and the source fields can only be set on an object; hence
  // a message different from the one for text that does not parse.
  write(metadata, "[1]");
  EXPECT_EQ(relink_clip_source(approved, metadata.string(), source.string()).error(), "Metadata hasil tidak valid.");
  EXPECT_EQ(testing::read_text(metadata), "[1]");
}

// ---- delete ---------------------------------------------------------------------------------

DeleteArtifactsRequest output_only(const fs::path& folder) {
  // The fields in order: result folder, source video, the user's confirmation for the source,
  // resume key, and whether the cache goes too. The key has to be valid even when only the folder
  // is deleted.
  return {folder.string(), std::nullopt, false, "key_1", false};
}

TEST_F(ResultFoldersTest, DeleteRemovesARecognisedResultFolder) {
  const fs::path job = root() / "Channel" / "Job";
  make_result(job);
  auto deleted = delete_job_artifacts(approved, output_only(job));
  ASSERT_TRUE(deleted);
  EXPECT_TRUE(deleted->output_removed);
  EXPECT_TRUE(deleted->errors.empty());
  EXPECT_FALSE(fs::exists(job));
  // Only the job folder goes; the channel folder above it stays, even when it is left empty.
  EXPECT_TRUE(fs::exists(root() / "Channel"));
  EXPECT_EQ(deleted->to_json().dump(),
            R"({"output_removed":true,"source_removed":false,"cache_removed":false,"errors":[]})");

  // Gone already: removed, no message.
  deleted = delete_job_artifacts(approved, output_only(job));
  // A folder that is already gone counts as removed, so repeating a deletion is not an error.
  EXPECT_TRUE(deleted->output_removed);
  EXPECT_TRUE(deleted->errors.empty());
}

TEST_F(ResultFoldersTest, DeleteRefusals) {
  const fs::path outside = home.root() / "Elsewhere" / "Job";
  make_result(outside);
  make_result(home.videos() / "Zedodavivir2" / "Job");
  write(root() / "OnlyVideos" / "clip.mp4", "v");
  write(root() / "Reel" / "reel.HIGHLIGHT.json", "{}");
  write(root() / "Capital" / "Metadata.json", "{}");
  // Metadata directly in the root makes the root look like a result folder, so the refusal of
  // root() below rests on its place alone. Without that rule one request could delete every
  // result.
  write(root() / "metadata.json", "{}");
  const fs::path a_file = write(root() / "Job" / "clip.mp4", "v");
  fs::create_directory_symlink(outside, root() / "link-out");
  // Two links that point at each other, so resolving either one ends in the system's ELOOP error,
  // number 40 on Linux.
  fs::create_directory_symlink(root() / "loop-a", root() / "loop-b");
  fs::create_directory_symlink(root() / "loop-b", root() / "loop-a");

  const std::string not_recognised =
      "Folder ini tidak dikenali sebagai folder hasil Tarvoni (tidak ada metadata.json atau *.highlight.json).";
  const std::string outside_root = "Folder hasil berada di luar folder output Tarvoni.";
  // The file names are matched with their case, so reel.HIGHLIGHT.json and Metadata.json do not
  // identify a result. The link "link-out" lies in the root but leads to a folder that does hold
  // metadata, and is judged by where it leads.
  const struct {
    fs::path folder;
    std::string expected;
  } cases[] = {
      {a_file, "Path folder hasil bukan direktori."},
      {"/tmp", "Path folder hasil terlalu dangkal untuk dianggap folder output Tarvoni."},
      {outside, outside_root},
      {home.videos() / "Zedodavivir2" / "Job", outside_root},
      {root() / "link-out", outside_root},
      {root(), outside_root},
      {root() / "OnlyVideos", not_recognised},
      {root() / "Reel", not_recognised},
      {root() / "Capital", not_recognised},
      {root() / "loop-a", "Folder hasil tidak dapat diperiksa: Too many levels of symbolic links (os error 40)"},
  };
  for (const auto& c : cases) {
    auto deleted = delete_job_artifacts(approved, output_only(c.folder));
    // A refused folder does not fail the call: the result arrives with its flag unset and the
    // reason in errors, which leaves room for the other parts of a request.
    ASSERT_TRUE(deleted) << c.folder;
    EXPECT_FALSE(deleted->output_removed) << c.folder;
    EXPECT_EQ(deleted->errors, std::vector<std::string>{c.expected}) << c.folder;
  }
  EXPECT_TRUE(fs::exists(outside / "metadata.json"));
  EXPECT_TRUE(fs::exists(root() / "metadata.json"));
  EXPECT_TRUE(fs::exists(root() / "OnlyVideos" / "clip.mp4"));
}

TEST_F(ResultFoldersTest, DeleteRecognisesHighlightReels) {
  write(root() / "Reel" / "reel.highlight.json", "{}");
  // highlights.json has no ".highlight" part before its extension, so the *.highlight.json pattern
  // does not cover it and it must be recognised by its own name.
  write(root() / "Reels" / "highlights.json", "{}");
  for (const auto& folder : {root() / "Reel", root() / "Reels"}) {
    auto deleted = delete_job_artifacts(approved, output_only(folder));
    EXPECT_TRUE(deleted->output_removed) << folder;
    EXPECT_FALSE(fs::exists(folder));
  }
}

TEST_F(ResultFoldersTest, DeleteNeverFollowsLinksInsideTheFolder) {
  const fs::path job = root() / "Job";
  make_result(job);
  const fs::path keep_dir = home.home() / "Keep";
  const fs::path keep_file = write(keep_dir / "precious.mp4", "mine");
  // Descending through this link would empty the user's folder. The links themselves must go, or
  // the job folder could not be removed.
  fs::create_directory_symlink(keep_dir, job / "dir-link");
  fs::create_symlink(keep_file, job / "file-link.mp4");

  auto deleted = delete_job_artifacts(approved, output_only(job));
  EXPECT_TRUE(deleted->output_removed);
  EXPECT_FALSE(fs::exists(job));
  EXPECT_EQ(testing::read_text(keep_file), "mine");
}

TEST_F(ResultFoldersTest, DeleteInAFolderTheUserApproved) {
  const fs::path job = custom() / "Job";
  make_result(job);
  EXPECT_EQ(delete_job_artifacts(approved, output_only(job))->errors,
            std::vector<std::string>{"Folder hasil berada di luar folder output Tarvoni."});
  ASSERT_TRUE(approved.approve(custom()));
  // Kept across a restart.
  app::ApprovedFolders reopened(store(), root());
  EXPECT_TRUE(delete_job_artifacts(reopened, output_only(job))->output_removed);
  EXPECT_FALSE(fs::exists(job));
  EXPECT_TRUE(fs::exists(custom()));
}

TEST_F(ResultFoldersTest, DeleteSourceNeedsConfirmationAndAVideo) {
  const fs::path video = write(home.root() / "Source.MP4", "v");
  const fs::path text = write(home.root() / "notes.txt", "t");
  fs::create_symlink(home.root() / "loop2", home.root() / "loop1");
  fs::create_symlink(home.root() / "loop1", home.root() / "loop2");

  // The order of rows matters: the unconfirmed request must leave the video for the last row,
  // which deletes it. A missing source counts as removed, like a missing result folder. The
  // looping link has no extension and still gets the system's error, so the path is resolved
  // before the format is judged.
  const struct {
    fs::path source;
    bool confirmed;
    bool removed;
    std::vector<std::string> errors;
  } cases[] = {
      {video, false, false, {"Penghapusan berkas sumber butuh konfirmasi eksplisit."}},
      {text, true, false, {"Berkas sumber bukan format video yang didukung."}},
      {home.root(), true, false, {"Path sumber bukan berkas."}},
      {home.root() / "loop1",
       true,
       false,
       {"Berkas sumber tidak dapat diperiksa: Too many levels of symbolic links (os error 40)"}},
      {home.root() / "never.mp4", true, true, {}},
      {video, true, true, {}},
  };
  for (const auto& c : cases) {
    auto deleted = delete_job_artifacts(approved, {std::nullopt, c.source.string(), c.confirmed, "key", false});
    ASSERT_TRUE(deleted) << c.source;
    EXPECT_EQ(deleted->source_removed, c.removed) << c.source;
    EXPECT_EQ(deleted->errors, c.errors) << c.source;
  }
  EXPECT_FALSE(fs::exists(video));
  EXPECT_TRUE(fs::exists(text));
}

TEST_F(ResultFoldersTest, DeleteCacheAndResumeKeys) {
  const fs::path cache = home.data() / "com.obrelu.zedodavivir" / "cache";
  write(cache / "job-1" / "source.mp4", "v");
  // The resume key names the folder inside the cache, so "job-1" removes cache/job-1.
  auto deleted = delete_job_artifacts(approved, {std::nullopt, std::nullopt, false, "job-1", true});
  EXPECT_TRUE(deleted->cache_removed);
  EXPECT_FALSE(fs::exists(cache / "job-1"));
  // No folder there: removed.
  EXPECT_TRUE(delete_job_artifacts(approved, {std::nullopt, std::nullopt, false, "job-2", true})->cache_removed);
  // A link in the cache's place goes alone.
  const fs::path elsewhere = write(home.home() / "Keep" / "a.mp4", "mine");
  fs::create_directory_symlink(elsewhere.parent_path(), cache / "job-3");
  EXPECT_TRUE(delete_job_artifacts(approved, {std::nullopt, std::nullopt, false, "job-3", true})->cache_removed);
  // The link's target still exists, so the link itself has to be looked at to see that it is gone.
  EXPECT_FALSE(fs::exists(fs::symlink_status(cache / "job-3")));
  EXPECT_TRUE(fs::exists(elsewhere));

  make_result(root() / "Job");
  // Too long by one, empty, a space, a dot, a non-ASCII letter and a path separator. The key
  // becomes a folder name under the cache, where "../x" would lead out of it.
  for (std::string key : {std::string(101, 'a'), std::string(), std::string("a b"), std::string("a.b"),
                          std::string("caf\xC3\xA9"), std::string("../x")}) {
    auto refused = delete_job_artifacts(approved, {(root() / "Job").string(), std::nullopt, false, key, false});
    // Unlike a refused folder, a bad key fails the whole request, and it does so before anything
    // is deleted: the result folder named in the same request is still there afterwards.
    ASSERT_FALSE(refused) << key;
    EXPECT_EQ(refused.error(), "Resume key tidak valid.");
  }
  EXPECT_TRUE(fs::exists(root() / "Job" / "metadata.json"));
  // 100 characters is the longest key accepted, one fewer than the first refused key.
  EXPECT_TRUE(delete_job_artifacts(approved, {std::nullopt, std::nullopt, false, std::string(100, 'a'), false}));
}

TEST_F(ResultFoldersTest, DeleteReportsEveryPartInOrder) {
  write(root() / "Plain" / "x.mp4", "v");
  // The parts are independent: the refused folder and the unconfirmed source do not keep the cache
  // from being removed. The source neither exists nor is a video, yet the message is about
  // confirmation, so that check comes first.
  auto deleted =
      delete_job_artifacts(approved, {(root() / "Plain").string(), (home.root() / "a.txt").string(), false, "k", true});
  ASSERT_TRUE(deleted);
  EXPECT_EQ(deleted->errors.size(), 2u);
  EXPECT_TRUE(deleted->errors[0].starts_with("Folder ini tidak dikenali"));
  EXPECT_EQ(deleted->errors[1], "Penghapusan berkas sumber butuh konfirmasi eksplisit.");
  EXPECT_TRUE(deleted->cache_removed);
}

// ---- open and free space ---------------------------------------------------------------------

class RecordingOpener : public platform::DesktopOpener {
 public:
  Status open(std::string_view path) override {
    // Recorded before the answer is chosen, so a failing call is counted as well. An empty error
    // means success.
    calls.push_back("open " + std::string(path));
    return error.empty() ? Status{} : fail(error);
  }
  // Goes through open, so both ways of opening leave the same "open " entry.
  Status open_path(const fs::path& path) override { return open(path.string()); }
  Status reveal(const fs::path& file) override {
    calls.push_back("reveal " + file.string());
    return error.empty() ? Status{} : fail(error);
  }
  std::vector<std::string> calls;
  std::string error;
};

TEST_F(ResultFoldersTest, OpenDesktopPath) {
  RecordingOpener opener;
  const fs::path clip = write(root() / "Job" / "clip.mp4", "v");
  // true reveals the file in its folder, false opens the path itself. Either way the opener gets
  // the canonical path, so "Job/../Job" arrives as "Job".
  ASSERT_TRUE(open_desktop_path(opener, clip.string(), true));
  ASSERT_TRUE(open_desktop_path(opener, (root() / "Job" / ".." / "Job").string(), false));
  EXPECT_EQ(opener.calls, (std::vector<std::string>{"reveal " + fs::canonical(clip).string(),
                                                    "open " + fs::canonical(root() / "Job").string()}));

  fs::remove(clip);
  EXPECT_EQ(open_desktop_path(opener, clip.string(), true).error(), "Lokasi tidak tersedia.");
  // The missing file is noticed before the opener is asked: the count is still the two calls from
  // above.
  EXPECT_EQ(opener.calls.size(), 2u);

  opener.error = "gio: no application";
  // The opener's own text is kept after the app's message, so the user sees the cause.
  EXPECT_EQ(open_desktop_path(opener, root().string(), false).error(), "Lokasi gagal dibuka: gio: no application");
}

TEST_F(ResultFoldersTest, DiskFreeBytesOfTheDataVolume) {
  auto free_bytes = get_disk_free_bytes();
  ASSERT_TRUE(free_bytes) << free_bytes.error();
  EXPECT_GT(*free_bytes, 0u);
  // Free space can only be asked of a path that exists, so the app's data folder must be there
  // after the call, even in a new home.
  EXPECT_TRUE(fs::is_directory(home.data() / "com.obrelu.zedodavivir"));
}

}  // namespace
}  // namespace tarvoni::results
