// The manifest's rules: versions, component paths, the download-host and component address
// rules, and the release validation, each a table of input and exact message.
#include <gtest/gtest.h>

#include "updates/release_manifest.hpp"

namespace tarvoni::updates {
namespace {

// Checks the manifest rules as tables in which a row pairs an input with its exact message, the
// empty string meaning accepted. The error_of overloads turn a Status or a Result into that text,
// so accepted and refused rows share one comparison. For the release rules, file() builds a valid
// entry and a row changes what it is about. Since validation stops at the first violated rule, the
// expected messages also pin down the order of the rules.
constexpr std::string_view kHost = "downloads.example";

std::string error_of(const Status& status) { return status ? "" : status.error(); }
template <class T>
std::string error_of(const Result<T>& result) {
  return result ? "" : result.error();
}

TEST(ReleaseVersion, ParsesThreeDecimalParts) {
  struct Case {
    std::string_view text;
    std::string_view error;
  };
  // The number of parts is judged before their content: "1.2" gets the format message, while
  // "1..3" has three parts and fails on its empty middle one. A leading zero or plus sign is
  // accepted, a minus sign is not. 18446744073709551615 is the largest 64-bit unsigned value, so
  // the number one above it overflows and is refused.
  const Case cases[] = {
      {"1.2.3", ""},
      {"01.2.3", ""},
      {"+1.2.3", ""},
      {"18446744073709551615.0.0", ""},
      {"1.2", "Versi update harus memakai format major.minor.patch."},
      {"1.2.3.4", "Versi update harus memakai format major.minor.patch."},
      {"1.2.x", "Versi update tidak valid."},
      {"1.2.-3", "Versi update tidak valid."},
      {"1..3", "Versi update tidak valid."},
      {"1.2.3-beta", "Versi update tidak valid."},
      {"18446744073709551616.0.0", "Versi update tidak valid."},
  };
  for (const Case& c : cases) EXPECT_EQ(error_of(parse_release_version(c.text)), c.error) << c.text;
  EXPECT_EQ(*parse_release_version("01.2.3"), (ReleaseVersion{1, 2, 3}));
  // Parts compare as numbers, 9 below 10. Compared as text, "1.9.10" would come after "1.10.0".
  EXPECT_LT(*parse_release_version("1.9.10"), *parse_release_version("1.10.0"));
}

TEST(ComponentPath, NormalisesAndAllowsOnlyTheFourComponents) {
  struct Case {
    std::string_view path;
    std::string_view normalised_or_error;
  };
  // "." segments and doubled slashes are removed, but ".." is refused even where it would lead to
  // an allowed component, as in bin/../tarvoni. Names are matched with their case, so BIN/worker
  // is well formed yet not allowed, which gives the other message.
  const Case cases[] = {
      {"tarvoni", "tarvoni"},
      {"./bin/worker", "bin/worker"},
      {"bin//ffmpeg", "bin/ffmpeg"},
      {"bin/./ffprobe", "bin/ffprobe"},
      {"bin\\worker", "Path komponen update tidak valid."},
      {"", "Path komponen update tidak valid."},
      {"/tarvoni", "Path komponen update tidak valid."},
      {"bin/../tarvoni", "Path komponen update tidak valid."},
      {"C:tarvoni", "Path komponen update tidak valid."},
      {"BIN/worker", "Komponen update tidak diizinkan: BIN/worker"},
      {"bin/worker.exe", "Komponen update tidak diizinkan: bin/worker.exe"},
  };
  for (const Case& c : cases) {
    auto result = validate_component_path(c.path);
    // Folds both outcomes into one string, so a row can hold either the normalised path or the
    // message.
    EXPECT_EQ(result ? *result : result.error().message(), c.normalised_or_error) << c.path;
  }
}

TEST(UpdateUrl, MustBeHttpsOnTheDownloadHostWithoutCredentialsOrFragment) {
  struct Case {
    std::string_view url;
    std::string_view error;
  };
  // A wrong scheme or host gets the origin message; credentials, a fragment or a backslash get the
  // general one. The host must match as a whole, so a longer name that merely begins with it is
  // refused, while a port is not part of the comparison.
  const Case cases[] = {
      {"https://downloads.example/a", ""},
      {"https://downloads.example:8443/a", ""},
      {"http://downloads.example/a", "Komponen update harus berasal dari downloads.example."},
      {"https://other.example/a", "Komponen update harus berasal dari downloads.example."},
      {"https://downloads.example.evil/a", "Komponen update harus berasal dari downloads.example."},
      {"https://user:pw@downloads.example/a", "Komponen update tidak valid."},
      {"https://downloads.example/a#x", "Komponen update tidak valid."},
      {"https://downloads.example\\@evil/a", "Komponen update tidak valid."},
  };
  for (const Case& c : cases) EXPECT_EQ(error_of(check_update_url(c.url, "Komponen update", kHost)), c.error) << c.url;

  const std::string base = "https://downloads.example/zedodavivir/releases/2.1.0/components/";
  // The address has to be exactly the one that version and path lead to: an added query or another
  // version's folder is refused even on the right host.
  EXPECT_EQ(error_of(check_component_url(base + "bin/worker", "2.1.0", "bin/worker", kHost)), "");
  EXPECT_EQ(error_of(check_component_url(base + "bin/worker?x=1", "2.1.0", "bin/worker", kHost)),
            "URL komponen update tidak sesuai versi atau path.");
  EXPECT_EQ(error_of(check_component_url("https://downloads.example/zedodavivir/releases/2.0.0/components/bin/worker",
                                         "2.1.0", "bin/worker", kHost)),
            "URL komponen update tidak sesuai versi atau path.");
  EXPECT_EQ(error_of(check_component_url("not a url", "2.1.0", "bin/worker", kHost)),
            "URL komponen update tidak valid.");
}

// Keeps the path as written but builds the address from the normalised one, so that
// file("bin//worker") has a fitting address and can reach the duplicate check. A path that does
// not validate is used as it stands.
UpdateFile file(std::string path, std::uint64_t size = 10) {
  std::string normalised = validate_component_path(path).value_or(path);
  return {.path = path,
          .sha256 = std::string(64, 'a'),
          .size = size,
          .url = "https://downloads.example/zedodavivir/releases/2.1.0/components/" + normalised};
}

TEST(ReleaseValidation, StopsAtTheFirstViolatedRule) {
  auto release = [](std::vector<UpdateFile> files) {
    return ReleaseMetadata{.version = "2.1.0", .minimum_supported_version = "2.0.0", .files = std::move(files)};
  };
  struct Case {
    std::string_view name;
    ReleaseMetadata release;
    std::string_view error;
  };
  std::vector<Case> cases;
  cases.push_back({"valid", release({file("tarvoni")}), ""});
  auto minimum = release({file("tarvoni")});
  minimum.minimum_supported_version = "2.2.0";
  cases.push_back({"minimum above", minimum, "Minimum supported version melebihi versi terbaru."});
  cases.push_back({"no files", release({}), "Manifest komponen update kosong atau terlalu besar."});
  // Only four components are allowed, so a fifth entry has to repeat one. The expected message
  // shows that the count is checked before duplicates.
  cases.push_back(
      {"five files",
       release({file("tarvoni"), file("bin/worker"), file("bin/ffmpeg"), file("bin/ffprobe"), file("tarvoni")}),
       "Manifest komponen update kosong atau terlalu besar."});
  // Duplicates are found on normalised paths: bin//worker and bin/worker are the same component,
  // and the message names the normalised form.
  cases.push_back({"duplicate", release({file("tarvoni"), file("bin/worker"), file("bin//worker")}),
                   "Komponen update duplikat: bin/worker"});
  auto checksum = release({file("tarvoni")});
  // A SHA-256 digest has 64 hex digits; this one is a digit short.
  checksum.files[0].sha256 = std::string(63, 'a');
  cases.push_back({"checksum", checksum, "Checksum update tidak valid."});
  cases.push_back({"size 0", release({file("tarvoni", 0)}), "Ukuran komponen update tidak valid: tarvoni"});
  cases.push_back({"size over 1 GiB", release({file("tarvoni", kMaxComponentBytes + 1)}),
                   "Ukuran komponen update tidak valid: tarvoni"});
  cases.push_back(
      {"2 GiB in two", release({file("tarvoni", kMaxComponentBytes), file("bin/worker", kMaxComponentBytes)}), ""});
  // Each file is exactly at its own limit and so passes alone. Two such files are still accepted
  // above, so here it is the sum of three that fails.
  cases.push_back({"three GiB",
                   release({file("tarvoni", kMaxComponentBytes), file("bin/worker", kMaxComponentBytes),
                            file("bin/ffmpeg", kMaxComponentBytes)}),
                   "Ukuran total update melebihi batas."});
  auto required = release({file("tarvoni")});
  // Each push_back copies the release into its row, so the same object can be changed again for
  // the next row without touching the earlier one.
  required.files[0].required_version = "2.1.0";
  cases.push_back({"required equal", required, ""});
  required.files[0].required_version = "2.1.1";
  cases.push_back({"required above", required, "required_version komponen tidak valid: tarvoni"});
  cases.push_back({"no program", release({file("bin/worker")}),
                   "Manifest update wajib memuat tarvoni agar versi aplikasi tetap sinkron."});
  auto dependency = release({file("tarvoni"), file("bin/worker")});
  dependency.files[0].dependencies = {"bin/worker"};
  cases.push_back({"dependency", dependency, ""});
  // Dependencies are compared with the manifest's paths as written. "./bin/worker" would normalise
  // to a listed component, but it is not normalised here and counts as absent.
  dependency.files[0].dependencies = {"./bin/worker"};
  cases.push_back({"dependency as written", dependency, "Dependency komponen tidak ada dalam manifest: ./bin/worker"});
  auto notes = release({file("tarvoni")});
  // The largest list accepted here: 20 notes of 500 characters. The short 21st note added below is
  // enough to have it refused.
  notes.notes_list = std::vector<std::string>(20, std::string(500, 'n'));
  cases.push_back({"20 notes of 500", notes, ""});
  notes.notes_list->push_back("one more");
  cases.push_back({"21 notes", notes, "Release notes update terlalu besar."});
  // Removes the list, so that the single text, one character over 500, is the only thing that can
  // be refused.
  notes.notes_list.reset();
  notes.notes_text = std::string(501, 'n');
  cases.push_back({"one note of 501", notes, "Release notes update terlalu besar."});
  auto host = release({file("tarvoni")});
  host.files[0].url = "https://other.example/zedodavivir/releases/2.1.0/components/tarvoni";
  cases.push_back({"other host", host, "Komponen update harus berasal dari downloads.example."});

  for (const Case& c : cases) EXPECT_EQ(error_of(validate_release_metadata(c.release, kHost)), c.error) << c.name;
}

TEST(ReleaseValidation, RequiredVersionsAboveTheRunningProgramAreRefused) {
  // This rule compares with the running program, whereas the table above compares required_version
  // with the release's own version. An equal version is enough: 2.0.5 runs on 2.0.5 but not on
  // 2.0.4.
  std::vector<UpdateFile> files{file("tarvoni")};
  files[0].required_version = "2.0.5";
  EXPECT_EQ(error_of(check_required_versions(files, {2, 0, 5})), "");
  EXPECT_EQ(error_of(check_required_versions(files, {2, 0, 4})),
            "Komponen tarvoni membutuhkan Tarvoni 2.0.5 atau lebih baru. Gunakan installer recovery.");
}

TEST(ReleaseMetadataParse, RefusesWhatIsNotAManifest) {
  // The two-character checksum and the address "u" are accepted here, because parsing judges only
  // the shape of the document; their content is left to validate_release_metadata.
  const std::string files = R"("files":[{"path":"tarvoni","sha256":"aa","size":1,"url":"u","required_version":null}])";
  const std::string head = R"({"version":"2.1.0","minimum_supported_version":"2.0.0","mandatory":false,)";
  EXPECT_TRUE(parse_release_metadata(head + files + "}"));
  EXPECT_TRUE(parse_release_metadata(head + files + R"(,"release_notes":null,"published_at":null})"));
  // Each text breaks one thing: no JSON at all, a repeated version key, a negative or fractional
  // size, notes of the wrong type, or no minimum_supported_version. They all give the same
  // message, so the offending text is printed on failure.
  for (const std::string& bad : {
           std::string("not json"),
           head + files + R"(,"version":"2.1.1"})",
           head + R"("files":[{"path":"tarvoni","sha256":"aa","size":-1,"url":"u"}]})",
           head + R"("files":[{"path":"tarvoni","sha256":"aa","size":1.5,"url":"u"}]})",
           head + files + R"(,"release_notes":[1]})",
           head + files + R"(,"release_notes":{}})",
           std::string(R"({"version":"2.1.0","mandatory":false,)") + files + "}",
       })
    EXPECT_EQ(error_of(parse_release_metadata(bad)), "Update metadata tidak valid.") << bad;
}

}  // namespace
}  // namespace tarvoni::updates
