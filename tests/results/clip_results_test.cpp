/*
 * Runs the clip result loader and its metadata path rule against real files, folders and links in
 * a temporary home. Helpers write a result to disk; load() then calls the loader, parses the
 * answer and checks that its text equals the dump of the parsed value. Some tests fix which
 * metadata files are accepted under the default or a given render root, others which clips and
 * thumbnails are kept, dropped or refused, and one the exact bytes of the answer. The fake app
 * handle records the folders allowed for the interface, which is how the tests see which root was
 * resolved.
 */
#include "results/clip_results.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>

#include <gtest/gtest.h>

#include "results/clip_metadata_path.hpp"
#include "support/fake_app_handle.hpp"
#include "support/temp_home.hpp"

namespace tarvoni::results {
namespace {

namespace fs = std::filesystem;

// Each TEST_F runs on its own instance, so the allowed folders recorded in `app` come from that
// test alone.
class ClipResultsTest : public testing::TempHomeTest {
 protected:
  // The root used when no render folder is given. Nothing is created here: a test that needs the
  // folder makes it, or writes a file below it.
  fs::path root() const { return home.videos() / "Zedodavivir"; }
  // Returns the path it was given, so a file can be written and named in one expression. Callers
  // pass files in folders that do not exist yet and count on write_text to make the parents.
  fs::path write(const fs::path& file, std::string_view text) const {
    testing::write_text(file, text);
    return file;
  }
  // A result folder with clips 1..n (clip files and thumbnails) and its metadata.json.
  fs::path make_result(const fs::path& folder, int clips) const {
    // The records hold the paths of files just written, so a fresh result loads whole; a test that
    // wants a missing clip or thumbnail removes the file afterwards. The title is there to show
    // that other members survive the load.
    Json list = Json::array();
    for (int i = 1; i <= clips; ++i) {
      const fs::path clip = write(folder / ("clip_" + std::to_string(i) + ".mp4"), "video");
      const fs::path thumb = write(folder / ("clip_" + std::to_string(i) + ".jpg"), "image");
      list.push_back({{"clip", i}, {"path", clip.string()}, {"thumbnail_path", thumb.string()}});
    }
    return write(folder / "metadata.json", Json{{"clips", list}, {"title", "Judul"}}.dump());
  }
  // The load's answer read back as a value. Its text must be that value's compact encoding with
  // its members sorted, as the interface has always received it.
  Result<Json> load(const std::string& metadata, const std::optional<std::string>& render_dir = std::nullopt) {
    auto answer = load_clip_results(app, metadata, render_dir);
    // The refusal is passed on unchanged, so the tests can compare its exact text.
    if (!answer) return fail(answer.error());
    Json value = Json::parse(answer->text);
    // An EXPECT, not an ASSERT: gtest's fatal assertions return void and cannot stand in a
    // function that returns a value.
    EXPECT_EQ(answer->text, value.dump()) << metadata;
    return value;
  }
  // Shared by the loads of one test, so its allowed list grows from load to load: back() is the
  // latest root, and a count tells how often one was allowed.
  testing::FakeAppHandle app;
};

// Builds the good and bad places first, then sends each path through both the resolver and a full
// load, which must agree on the canonical file or on the refusal.
TEST_F(ClipResultsTest, MetadataPathMustBeNamedExactlyAndLieInsideTheRoot) {
  const fs::path outside = home.root() / "elsewhere";
  // A complete result, so its refusal through link-out or LinkedOut can only come from where it
  // really lies.
  make_result(outside / "Job", 1);
  fs::create_directories(root());
  fs::create_directory_symlink(outside, root() / "link-out");
  // Differs from the required name by one capital. Its clip list is empty, yet the expected
  // refusal is the one about the path, so the name is judged before the content. It also makes the
  // Job folder exist without a metadata.json, which the "unavailable" row for that folder needs.
  write(root() / "Job" / "Metadata.json", R"({"clips": []})");
  // The folder's name begins with the root's own name, so comparing the paths as plain text
  // prefixes would take this result as inside.
  make_result(home.videos() / "Zedodavivir2" / "Job", 1);
  const fs::path deep = make_result(root() / "a" / "b" / "c" / "Job", 1);
  // The metadata file itself a link: taken at its target, which must be a result's inside the root.
  fs::create_directories(root() / "Linked");
  fs::create_symlink(deep, root() / "Linked" / "metadata.json");
  fs::create_directories(root() / "LinkedOut");
  fs::create_symlink(outside / "Job" / "metadata.json", root() / "LinkedOut" / "metadata.json");

  // Existence and place give different refusals. The row ending in a slash names a folder that
  // exists, so it is refused as no result's file and not as missing.
  const struct {
    fs::path path;
    std::string_view expected;  // empty: accepted
  } cases[] = {
      {root() / "Job" / "Metadata.json", kMetadataOutsideResults},
      {home.videos() / "Zedodavivir2" / "Job" / "metadata.json", kMetadataOutsideResults},
      {root() / "link-out" / "Job" / "metadata.json", kMetadataOutsideResults},
      {root() / "missing" / "metadata.json", kMetadataUnavailable},
      // A missing file is unavailable wherever its folder is.
      {outside / "Job" / "metadata.jsonx", kMetadataUnavailable},
      {root() / "Job" / "metadata.json", kMetadataUnavailable},
      {root() / "LinkedOut" / "metadata.json", kMetadataOutsideResults},
      {root() / "Linked" / "metadata.json", ""},
      {(root() / "a" / "b" / "c" / "Job").string() + "/", kMetadataOutsideResults},
      {deep, ""},
      {root() / "a" / "b" / ".." / "b" / "c" / "Job" / "metadata.json", ""},
  };
  for (const auto& c : cases) {
    auto resolved = resolve_clip_metadata_path(app, c.path.string(), std::nullopt);
    // Loading the result keeps the same rule, by its own way to the file.
    auto loaded = load(c.path.string());
    if (c.expected.empty()) {
      ASSERT_TRUE(resolved) << c.path << ": " << resolved.error();
      // The direct path, the link and the path with ".." all lead to the same file, so one
      // canonical path serves for each accepted row.
      EXPECT_EQ(*resolved, fs::canonical(deep));
      ASSERT_TRUE(loaded) << c.path << ": " << loaded.error();
      // The answer carries the resolved path, not the spelling the caller used.
      EXPECT_EQ((*loaded)["metadata_path"], fs::canonical(deep).string()) << c.path;
    } else {
      ASSERT_FALSE(resolved) << c.path;
      EXPECT_EQ(resolved.error(), c.expected) << c.path;
      ASSERT_FALSE(loaded) << c.path;
      EXPECT_EQ(loaded.error(), c.expected) << c.path;
    }
  }
  // The root was created and allowed for the interface.
  ASSERT_FALSE(app.allowed.empty());
  // The allowed folder is the canonical root, so a root reached through a link is allowed at its
  // real place.
  EXPECT_EQ(app.allowed.back(), fs::canonical(root()));
}

// The same metadata file is tried with three render folders, so only the choice of root can change
// the outcome.
TEST_F(ClipResultsTest, RenderFolderSelectsTheRoot) {
  const fs::path custom = home.root() / "Render";
  const fs::path metadata = make_result(custom / "Job", 1);
  EXPECT_TRUE(resolve_clip_metadata_path(app, metadata.string(), custom.string()));
  // Only spaces: the default root, where this result is not.
  EXPECT_EQ(resolve_clip_metadata_path(app, metadata.string(), "   ").error(), kMetadataOutsideResults);
  // The metadata file exists, but the refusal speaks of the render folder: a relative folder is
  // turned down for itself and does not fall back to the default root as blank text does.
  EXPECT_EQ(resolve_clip_metadata_path(app, metadata.string(), "relative/Render").error(),
            "Folder render harus memakai path absolut.");
}

// Loading result after result resolves the default root once; a move of the user's videos folder
// resolves the new one.
TEST_F(ClipResultsTest, TheDefaultRootIsResolvedOncePerPlace) {
  std::vector<fs::path> results;
  // Three separate results under one root, so the loads share nothing but the root.
  for (int i = 0; i < 3; ++i) results.push_back(make_result(root() / ("Job" + std::to_string(i)), 1));
  for (const auto& metadata : results) ASSERT_TRUE(load(metadata.string()));
  // The count stands for the number of times the root was resolved: three loads, one entry.
  EXPECT_EQ(std::count(app.allowed.begin(), app.allowed.end(), fs::canonical(root())), 1);

  // Moves the videos folder from $HOME's default to $HOME/Film between two loads. A root
  // remembered without regard to this setting would refuse the result written below.
  write(home.config() / "user-dirs.dirs", "XDG_VIDEOS_DIR=\"$HOME/Film\"\n");
  const fs::path moved = home.home() / "Film" / "Zedodavivir";
  const fs::path there = make_result(moved / "Job", 1);
  ASSERT_TRUE(load(there.string()));
  EXPECT_EQ(app.allowed.back(), fs::canonical(moved));
  // This result loaded a moment ago and is still on disk. It is refused now because the old root
  // no longer counts, even though it had been resolved before.
  EXPECT_EQ(load(results[0].string()).error(), kMetadataOutsideResults);
}

// Clip 1 stays whole, clip 2 loses its video and clip 3 its thumbnail, which shows that a lost
// video costs the record and a lost thumbnail only its member.
TEST_F(ClipResultsTest, LoadKeepsExistingClipsAndAddsThePaths) {
  const fs::path metadata = make_result(root() / "Job", 3);
  fs::remove(root() / "Job" / "clip_2.mp4");
  fs::remove(root() / "Job" / "clip_3.jpg");
  auto loaded = load(metadata.string());
  ASSERT_TRUE(loaded) << loaded.error();
  ASSERT_EQ((*loaded)["clips"].size(), 2u);
  EXPECT_EQ((*loaded)["clips"][0]["clip"], 1);
  EXPECT_TRUE((*loaded)["clips"][0].contains("thumbnail_path"));
  // Clip 3 has moved up to index 1, but its own number is not changed to match.
  EXPECT_EQ((*loaded)["clips"][1]["clip"], 3);
  EXPECT_FALSE((*loaded)["clips"][1].contains("thumbnail_path"));
  EXPECT_EQ((*loaded)["title"], "Judul");
  EXPECT_EQ((*loaded)["metadata_path"], fs::canonical(metadata).string());
  // Taken from the resolved metadata file's folder, so it is canonical too.
  EXPECT_EQ((*loaded)["output_dir"], fs::canonical(metadata).parent_path().string());
}

// The cases share one set of files and links; only the clip list in metadata.json changes between
// them.
TEST_F(ClipResultsTest, ClipFilter) {
  const fs::path job = root() / "Job";
  const std::string clip = write(job / "a.mp4", "v").string();
  const std::string thumb = write(job / "a.jpg", "i").string();
  // Exists, so a record naming it cannot be dropped as missing and has to be refused for its
  // place.
  const std::string outside_file = write(home.root() / "outside.mp4", "v").string();
  fs::create_directories(job);
  fs::create_symlink(outside_file, job / "link.mp4");
  fs::create_symlink(job / "a.mp4", job / "link-in.mp4");
  write(job / "sub" / "b.mp4", "v");
  const std::string gone = (job / "gone.mp4").string();
  // Folders on the way to a clip: one that is a link out, one a link back in, and a file.
  fs::create_directory_symlink(home.root(), job / "out-dir");
  fs::create_directory_symlink(job, job / "same-dir");
  // a.mp4 is a regular file, so the system reports "not a directory" here and not "no such file".
  // The loader has to treat both as a missing clip.
  const std::string through_file = (job / "a.mp4" / "b.mp4").string();
  // ".." after a link leaves the link's target, not the folder it sits in.
  write(root() / "a.mp4", "v");

  // In the row with same-dir/../a.mp4, same-dir leads to Job and ".." then to the root, where an
  // a.mp4 also exists. It is refused although it lies under the root: a clip must lie in its own
  // result's folder. Shortening the path as text would give Job/a.mp4 and wrongly accept it,
  // whereas sub/../a.mp4 really is that file.
  const struct {
    const char* name;
    Json clips;
    std::string expected_error;  // empty: loaded
    // Compared only when the load succeeds; the 0 in the refused rows is a filler.
    std::size_t kept;
  } cases[] = {
      {"path is a number", Json::array({{{"path", 5}}, {{"path", clip}}}), "", 1},
      {"record not an object", Json::array({"x", {{"path", clip}}}), "", 1},
      {"no path member", Json::array({{{"clip", 1}}, {{"path", clip}}}), "", 1},
      {"thumbnail not text stays", Json::array({{{"path", clip}, {"thumbnail_path", 7}}}), "", 1},
      {"missing clip dropped before the inside test",
       Json::array({{{"path", (home.root() / "nope.mp4").string()}}, {{"path", clip}}}), "", 1},
      {"clip outside", Json::array({{{"path", clip}}, {{"path", outside_file}}}),
       "File clip berada di luar folder hasil Tarvoni.", 0},
      {"clip through a link out", Json::array({{{"path", (job / "link.mp4").string()}}}),
       "File clip berada di luar folder hasil Tarvoni.", 0},
      {"clip in a linked folder out", Json::array({{{"path", (job / "out-dir" / "outside.mp4").string()}}}),
       "File clip berada di luar folder hasil Tarvoni.", 0},
      {"clip in a linked folder inside", Json::array({{{"path", (job / "same-dir" / "a.mp4").string()}}}), "", 1},
      {"clip through \"..\"", Json::array({{{"path", (job / "same-dir" / ".." / "a.mp4").string()}}}),
       "File clip berada di luar folder hasil Tarvoni.", 0},
      {"clip below a file dropped", Json::array({{{"path", through_file}}, {{"path", clip}}}), "", 1},
      {"thumbnail in a linked folder out",
       Json::array({{{"path", clip}, {"thumbnail_path", (job / "out-dir" / "outside.mp4").string()}}}),
       "Thumbnail clip berada di luar folder hasil Tarvoni.", 0},
      {"thumbnail outside", Json::array({{{"path", clip}, {"thumbnail_path", outside_file}}}),
       "Thumbnail clip berada di luar folder hasil Tarvoni.", 0},
      {"thumbnail through a link out", Json::array({{{"path", clip}, {"thumbnail_path", (job / "link.mp4").string()}}}),
       "Thumbnail clip berada di luar folder hasil Tarvoni.", 0},
      {"clip through a link inside", Json::array({{{"path", (job / "link-in.mp4").string()}}}), "", 1},
      {"clip named by the folder's canonical path", Json::array({{{"path", (fs::canonical(job) / "a.mp4").string()}}}),
       "", 1},
      {"clip in a sub-folder", Json::array({{{"path", (job / "sub" / "b.mp4").string()}}}), "", 1},
      {"clip through \"..\" of a sub-folder", Json::array({{{"path", (job / "sub" / ".." / "a.mp4").string()}}}), "",
       1},
      {"every clip gone", Json::array({{{"path", gone}, {"thumbnail_path", thumb}}}),
       "File clip dari hasil ini sudah tidak tersedia.", 0},
      {"empty list", Json::array(), "File clip dari hasil ini sudah tidak tersedia.", 0},
  };
  for (const auto& c : cases) {
    // The extra job_id shows that filtering the clips leaves the other members alone.
    write(job / "metadata.json", Json{{"clips", c.clips}, {"job_id", "job_1"}}.dump());
    auto loaded = load((job / "metadata.json").string());
    if (c.expected_error.empty()) {
      ASSERT_TRUE(loaded) << c.name << ": " << loaded.error();
      EXPECT_EQ((*loaded)["clips"].size(), c.kept) << c.name;
      EXPECT_EQ((*loaded)["job_id"], "job_1") << c.name;
    } else {
      ASSERT_FALSE(loaded) << c.name;
      EXPECT_EQ(loaded.error(), c.expected_error) << c.name;
    }
  }
  // The table only counts the clips, so the value of a thumbnail that is not text is read back
  // here.
  write(job / "metadata.json", Json{{"clips", Json::array({{{"path", clip}, {"thumbnail_path", 7}}})}}.dump());
  EXPECT_EQ((*load((job / "metadata.json").string()))["clips"][0]["thumbnail_path"], 7);
}

TEST_F(ClipResultsTest, LoadingWritesNothingInTheOutputFolder) {
  const fs::path metadata = make_result(root() / "Job", 2);
  // A file made and removed in a folder changes the folder's modification time.
  const auto before = fs::last_write_time(root()) - std::chrono::hours(1);
  fs::last_write_time(root(), before);
  // Loaded more than once because the first load resolves the root and the later ones find it
  // resolved; neither may touch the folder.
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(load(metadata.string()));
  EXPECT_EQ(fs::last_write_time(root()), before);
}

TEST_F(ClipResultsTest, UnreadableOrMalformedMetadata) {
  const fs::path file = root() / "Job" / "metadata.json";
  // Only the start is compared where the reader's or parser's own wording follows. The bytes FF FE
  // are not JSON either, yet are reported as unreadable, so the encoding is judged before the
  // syntax. The last two rows have an empty clip list: had their bytes been let through, the
  // refusal would speak of clips no longer available.
  const struct {
    std::string text;
    std::string expected_prefix;
  } cases[] = {
      {"\xFF\xFE", "Metadata clip tidak dapat dibaca: "},
      {"{not json", "Metadata clip tidak valid: "},
      {"[1, 2]", "Metadata clip tidak memiliki daftar hasil."},
      {R"({"clips": {}})", "Metadata clip tidak memiliki daftar hasil."},
      // Byte sequences a lenient reader would take inside a text: a surrogate and an overlong "/".
      {"{\"clips\": [], \"t\": \"\xED\xA0\x80\"}", "Metadata clip tidak dapat dibaca: stream did not"},
      {"{\"clips\": [], \"t\": \"\xC0\xAF\"}", "Metadata clip tidak dapat dibaca: stream did not"},
  };
  for (const auto& c : cases) {
    write(file, c.text);
    auto loaded = load(file.string());
    ASSERT_FALSE(loaded) << c.text;
    EXPECT_TRUE(loaded.error().starts_with(c.expected_prefix)) << loaded.error();
  }
}

TEST_F(ClipResultsTest, AFifoOrAnOversizedMetadataFileIsRefusedWithoutWaiting) {
  const fs::path fifo = root() / "Fifo" / "metadata.json";
  fs::create_directories(fifo.parent_path());
  // Opening a FIFO for reading normally waits until someone opens it for writing, and nobody does
  // here, so a plain open would hang the test.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(load(fifo.string()).error(), "Metadata clip tidak dapat dibaca: not a regular file");
  const fs::path huge = write(root() / "Huge" / "metadata.json", "{");
  // Grows the file to one byte over the limit without writing that much data. The content is not
  // valid JSON, so the expected message also shows that the size is checked before parsing.
  fs::resize_file(huge, kMaxMetadataBytes + 1);
  EXPECT_EQ(load(huge.string()).error(),
            "Metadata clip tidak dapat dibaca: file larger than " + std::to_string(kMaxMetadataBytes) + " bytes");
}

TEST_F(ClipResultsTest, AnswerIsSortedAtEveryLevel) {
  const fs::path job = root() / "Job";
  const std::string clip = write(job / "a.mp4", "v").string();
  write(job / "metadata.json",
        R"({"z": 1, "clips": [{"zz": 1, "path": ")" + clip + R"(", "aa": 2}], "a": {"y": 1, "b": 2}})");
  auto loaded = load((job / "metadata.json").string());
  ASSERT_TRUE(loaded) << loaded.error();
  // load() has already compared the answer's text with this dump, so the order found here is the
  // order sent.
  const std::string text = loaded->dump();
  // The quotes belong to the searched text, so looking for "a" cannot stop inside "aa".
  EXPECT_LT(text.find("\"a\""), text.find("\"clips\""));
  EXPECT_LT(text.find("\"aa\""), text.find("\"path\""));
  EXPECT_LT(text.find("\"b\""), text.find("\"y\""));
}

// Metadata is answered as it is read (a member given twice, or a text that is not valid, through
// its value): either way the answer is byte for byte the compact, sorted text of the loaded value.
TEST_F(ClipResultsTest, TheAnswerIsTheLoadedValuesCompactText) {
  const fs::path job = root() / "Job";
  // Placeholders for paths known only at run time. $BJ and $GONE name files that are never
  // written; the others exist, $OUT outside the Job folder.
  const std::map<std::string, std::string> files = {
      {"$A", write(job / "a.mp4", "v").string()}, {"$AJ", write(job / "a.jpg", "i").string()},
      {"$B", write(job / "b.mp4", "v").string()}, {"$BJ", (job / "b.jpg").string()},  // missing
      {"$GONE", (job / "gone.mp4").string()},     {"$OUT", write(home.root() / "out.mp4", "v").string()},
  };
  auto with_files = [&](std::string text) {
    for (const auto& [name, path] : files) {
      // The closing quote is part of the search but not of the replacement. It keeps $A from
      // matching the start of $AJ, and it stays in place to end the JSON text.
      for (auto at = text.find(name + '"'); at != std::string::npos; at = text.find(name + '"'))
        text.replace(at, name.size(), path);
    }
    return text;
  };
  // 600 nested lists, past the limit of 512 whatever level they start at.
  const std::string deep = std::string(600, '[') + std::string(600, ']');
  // The refused rows also fix an order: broken text after a clip outside is reported as invalid
  // metadata, so no clip's refusal is given before the whole text has parsed. In the accepted
  // rows, the thumbnail of a dropped clip is not judged, and a "path" nested deeper inside a
  // record does not count as a clip.
  const struct {
    const char* name;
    std::string metadata;
    std::string expected;  // the answer without the two paths the load adds, or the refusal's start
    bool refused = false;
  } cases[] = {
      {"every kind of value, pretty as written",
       "{\n  \"a\": {\"x\": [1, 2.50, -0, -0.0, 1E2, 1e-7, 5e-324, 12345678901234567890, -9223372036854775808,\n"
       R"(    true, false, null, {}, [], ""]},)"
       "\r\n\t"
       R"("clips": [{"clip": 1, "path": "$A", "thumbnail_path": "$AJ", "title": "\u00e9é\/\n\u0001\u001f)"
       "\x7f"
       R"(\"\\\b\f\t\r"}], "z": "🎬\ud83c\udfac"})",
       R"({"a":{"x":[1,2.5,0,-0.0,100.0,1e-07,5e-324,12345678901234567890,-9223372036854775808,true,false,null,)"
       R"({},[],""]},"clips":[{"clip":1,"path":"$A","thumbnail_path":"$AJ","title":"éé/\n\u0001\u001f)"
       "\x7f"
       R"(\"\\\b\f\t\r"}],"z":"🎬🎬"})"},
      {"every kind of value, plain",
       "{\"a\": [1, -1, -0, 2.50, -0.0, 1E2, 1e-7, 5e-324, 1e-400, 18446744073709551615, 18446744073709551616,\n"
       " -9223372036854775809, true, false, null, {}, [[]], \"\", \"\x7f\", \"é 🎬\"],\r\n"
       R"( "clips": [{"clip": 1, "path": "$A", "score": 0.51, "thumbnail_path": "$AJ"}], "é": {"": 1}})",
       "{\"a\": [1, -1, -0, 2.50, -0.0, 1E2, 1e-7, 5e-324, 1e-400, 18446744073709551615, 18446744073709551616,\n"
       " -9223372036854775809, true, false, null, {}, [[]], \"\", \"\x7f\", \"é 🎬\"],\r\n"
       R"( "clips": [{"clip": 1, "path": "$A", "score": 0.51, "thumbnail_path": "$AJ"}], "é": {"": 1}})"},
      {"a missing thumbnail among other members",
       R"({"clips": [{"clip": 2, "path": "$B", "thumbnail_path": "$BJ", "title": "t"}]})",
       R"({"clips":[{"clip":2,"path":"$B","title":"t"}]})"},
      {"a missing thumbnail as the last member", R"({"clips": [{"path": "$B", "thumbnail_path": "$BJ"}]})",
       R"({"clips":[{"path":"$B"}]})"},
      {"a thumbnail that is no text stays", R"({"clips": [{"path": "$B", "thumbnail_path": {"x": "$BJ"}}]})",
       R"({"clips":[{"path":"$B","thumbnail_path":{"x":"$BJ"}}]})"},
      {"entries left out first, between and last",
       R"({"clips": [7, {"path": "$GONE"}, [{"path": "$A"}], {"path": "$A"}, null, {"clip": 3},)"
       R"( {"path": "$B", "x": [{"path": "$GONE"}]}, "x", {"path": 5}, {"path": "$GONE", "thumbnail_path": "$OUT"}]})",
       R"({"clips":[{"path":"$A"},{"path":"$B","x":[{"path":"$GONE"}]}]})"},
      {"the two added members replace the metadata's own",
       R"({"Z": 0, "clips": [{"path": "$A"}], "m": 1, "metadata_path": "old", "n": {"output_dir": 1},)"
       R"( "output_dir": ["old", {"a": 1}], "p": 2, "é": 3})",
       R"({"Z":0,"clips":[{"path":"$A"}],"m":1,"n":{"output_dir":1},"p":2,"é":3})"},
      {"only clips", R"({"clips":[{"path":"$A"}]})", R"({"clips":[{"path":"$A"}]})"},
      {"members out of order", R"({"z": 1, "clips": [{"zz": 1, "path": "$A", "aa": 2}], "a": {"y": 1, "b": 2}})",
       R"({"a":{"b":2,"y":1},"clips":[{"aa":2,"path":"$A","zz":1}],"z":1})"},
      {"members in the order the clip job writes them",
       R"({"job_id": "j", "title": "T", "output_dir": "old", "clips": [{"clip": 2, "path": "$B", "thumbnail_path": "$BJ",)"
       R"( "start": 1.5, "framing_path": {"x": [1, {"b": 1, "a": 2}], "crop": null}, "review_status": "pending"},)"
       R"( {"clip": 1, "path": "$GONE"}, {"path": "$A", "clip": 3, "thumbnail_path": "$AJ"}], "analysis": {"ai": false}})",
       R"({"analysis":{"ai":false},"clips":[{"clip":2,"framing_path":{"crop":null,"x":[1,{"a":2,"b":1}]},"path":"$B",)"
       R"("review_status":"pending","start":1.5},{"clip":3,"path":"$A","thumbnail_path":"$AJ"}],"job_id":"j","title":"T"})"},
      {"a repeated member keeps its last value",
       R"({"clips": [{"path": "$GONE"}], "clips": [{"path": "$GONE", "path": "$A"}], "x": {"k": 1, "k": 2}})",
       R"({"clips":[{"path":"$A"}],"x":{"k":2}})"},
      {"a clip outside after a kept one", R"({"clips": [{"path": "$A"}, {"path": "$OUT"}, {"path": "$B"}]})",
       "File clip berada di luar folder hasil Tarvoni.", true},
      {"a thumbnail outside", R"({"clips": [{"path": "$A", "thumbnail_path": "$OUT"}]})",
       "Thumbnail clip berada di luar folder hasil Tarvoni.", true},
      {"every clip gone", R"({"clips": [{"path": "$GONE"}, 1]})", "File clip dari hasil ini sudah tidak tersedia.",
       true},
      {"unreadable text after a clip outside", R"({"clips": [{"path": "$OUT"}], "b": [})",
       "Metadata clip tidak valid: ", true},
      {"trailing text after a clip outside", R"({"clips": [{"path": "$OUT"}]} x)", "Metadata clip tidak valid: ", true},
      {"too deep inside a record", R"({"clips": [{"path": "$A", "x": )" + deep + "}]}",
       "Metadata clip tidak valid: nested deeper than 512 levels", true},
      {"clips no list", R"({"clips": {"path": "$A"}})", "Metadata clip tidak memiliki daftar hasil.", true},
      {"clips text", R"({"a": 1, "clips": "$A"})", "Metadata clip tidak memiliki daftar hasil.", true},
      {"no clips", R"({"a": [{"path": "$A"}]})", "Metadata clip tidak memiliki daftar hasil.", true},
      {"no object", R"([{"clips": [{"path": "$A"}]}])", "Metadata clip tidak memiliki daftar hasil.", true},
  };
  const std::string metadata = (job / "metadata.json").string();
  for (const auto& c : cases) {
    write(metadata, with_files(c.metadata));
    // Calls the loader directly, because the text itself is compared here and not its parsed
    // value.
    auto answer = load_clip_results(app, metadata, std::nullopt);
    if (c.refused) {
      ASSERT_FALSE(answer) << c.name;
      EXPECT_TRUE(answer.error().starts_with(c.expected)) << c.name << ": " << answer.error();
      continue;
    }
    ASSERT_TRUE(answer) << c.name << ": " << answer.error();
    // The expected text is parsed and dumped again, so its spacing and member order do not matter:
    // 2.50 and 2.5 both come out as 2.5. That is why the plain row can repeat its own input.
    Json expected = Json::parse(with_files(c.expected));
    // Set on the value because the paths differ from run to run; the dump then sorts them into
    // place among the other members.
    expected["metadata_path"] = fs::canonical(metadata).string();
    expected["output_dir"] = fs::canonical(job).string();
    EXPECT_EQ(answer->text, expected.dump()) << c.name;
  }
}

}  // namespace
}  // namespace tarvoni::results
