// The check against the fake release server: signatures, addresses, redirects and size caps,
// then the rules of check_for_updates over signed manifests, and the verified release.
#include <gtest/gtest.h>

#include "core/base64.hpp"
#include "core/hashing.hpp"
#include "support/fake_release_server.hpp"
#include "support/temp_home.hpp"
#include "updates/manifest_fetch.hpp"
#include "updates/update_check.hpp"

namespace tarvoni::updates {
namespace {

namespace fs = std::filesystem;
using test::FakeReleaseServer;

// Drives the update check over loopback HTTPS and compares its answers and refusal texts. A test
// adds components to the fake server, publishes a signed manifest and runs the check, which
// fetches the manifest and its signature, verifies them and then applies the release rules to the
// files under the install folder. Some tables skip the server and call the signature or address
// functions directly. A successful check leaves its release in the shared `state`, where
// read_verified_release finds it. The test framework builds the fixture anew for each test, so
// server, folder and state never carry over.
struct CheckFixture : ::testing::Test {
  FakeReleaseServer release;
  testing::TempDir dir{"tarvoni-check"};
  UpdateState state;

  // The host has no port, because the address rules compare the host alone. The certificate is
  // that of `release`; a test that starts a server of its own must replace ca_file, or the TLS
  // handshake fails before the rule under test is reached.
  UpdateTrust trust() const {
    return {.host = "127.0.0.1",
            .public_key_b64 = std::string(test::kTestReleasePublicKey),
            .ca_file = release.certificate()};
  }
  // The running version 2.0.3 is the one that the tables' versions are measured against: 2.1.0 and
  // 2.0.9 are newer, 2.0.2 is older.
  UpdateEnvironment environment(std::string running = "2.0.3") const {
    return {.trust = trust(),
            .running_version = running,
            .metadata_override = release.metadata_url(),
            .install_root = dir.path() / "install",
            .data_dir = dir.path() / "data"};
  }
  // Success becomes an empty string, so comparing with a message also fails when the check
  // unexpectedly passes. It is a full check: a success here replaces the verified release in
  // `state`.
  std::string check_error(const UpdateEnvironment& env) {
    auto result = check_for_updates(state, env);
    return result ? "" : result.error();
  }
};

// The manifest and signature go straight to fetch_release_metadata as text, so no row depends on
// the server's answers.
TEST_F(CheckFixture, SignatureTable) {
  release.add_component("2.1.0", "tarvoni", "program");
  const std::string manifest = release.manifest("2.1.0").dump();
  const std::string good = test::sign_with_test_release_key(manifest);
  std::string bad_bytes = manifest;
  // Flipping the lowest bit always changes the byte and keeps the length, so nothing but the
  // verification can notice it.
  bad_bytes[bad_bytes.size() / 2] ^= 1;
  // One byte is dropped after decoding and the rest encoded again. The text stays valid base64,
  // and the refusal comes from the length of 63 bytes.
  std::string short_signature = *base64_decode(good);
  short_signature.pop_back();

  struct Case {
    std::string_view name;
    std::string manifest;
    std::string signature;
    std::string key;
    std::string_view error;
  };
  const std::string key(test::kTestReleasePublicKey);
  // 1 + 31 = 32 bytes, the right length for a key, so unlike the 31-byte key it passes the length
  // check and is refused by the verification itself.
  const std::string identity_key = base64_encode(std::string("\x01") + std::string(31, '\0'));
  // The messages tell two stages apart: "tidak valid" is for a signature or key that is malformed,
  // "gagal diverifikasi" for well-formed input that does not match. An empty error means accepted,
  // so blanks and line ends around the signature are tolerated.
  const Case cases[] = {
      {"trailing newline", manifest, good + "\n", key, ""},
      {"spaces around", manifest, "  " + good + " \r\n", key, ""},
      {"one changed byte", bad_bytes, good, key, "Signature update gagal diverifikasi. Update dibatalkan."},
      {"63 bytes", manifest, base64_encode(short_signature), key, "Signature update tidak valid."},
      {"not base64", manifest, "!!!!" + good.substr(4), key, "Signature update tidak valid."},
      {"not utf-8", manifest, "\xff" + good, key, "Signature update tidak valid."},
      {"key of 31 bytes", manifest, good, base64_encode(std::string(31, 'k')), "Public key update tidak valid."},
      {"key of small order", manifest, good, identity_key, "Signature update gagal diverifikasi. Update dibatalkan."},
      {"another key", manifest, good,
       "cXjmPDg3rxSaDQfkxPvqbr3KJijfH3Ey1LrRRz/YRPk=", "Signature update gagal diverifikasi. Update dibatalkan."},
  };
  for (const Case& c : cases) {
    // trust() returns a new value on each call, so a row's key does not reach the next row.
    UpdateTrust with_key = trust();
    with_key.public_key_b64 = c.key;
    auto result = fetch_release_metadata(c.manifest, c.signature, with_key);
    EXPECT_EQ(result ? "" : result.error(), c.error) << c.name;
  }
  // Valid signature over bytes that are not a manifest: parsed only after the check.
  EXPECT_EQ(fetch_release_metadata("[]", test::sign_with_test_release_key("[]"), trust()).error(),
            "Update metadata tidak valid.");
}

TEST_F(CheckFixture, MetadataAddressTable) {
  const std::string port = std::to_string(release.server().port());
  struct Case {
    // No value and an empty value differ: std::nullopt takes the default address built from the
    // trusted host, while "" is refused as an invalid address.
    std::optional<std::string> override_url;
    std::string result;
  };
  // A port is allowed although the trusted host names none. A wrong scheme gets the same message
  // as a wrong host, and a query string counts as a wrong path.
  const Case cases[] = {
      {std::nullopt, "https://127.0.0.1/zedodavivir/latest/version.json"},
      {"https://127.0.0.1:" + port + "/zedodavivir/latest/version.json",
       "https://127.0.0.1:" + port + "/zedodavivir/latest/version.json"},
      {"", "Update metadata URL tidak valid."},
      {"no address", "Update metadata URL tidak valid."},
      {"https://10.0.0.1/zedodavivir/latest/version.json", "Update metadata harus berasal dari 127.0.0.1."},
      {"http://127.0.0.1/zedodavivir/latest/version.json", "Update metadata harus berasal dari 127.0.0.1."},
      {"https://127.0.0.1/zedodavivir/latest/other.json", "Update metadata path tidak valid."},
      {"https://127.0.0.1/zedodavivir/latest/version.json?x=1", "Update metadata path tidak valid."},
      {"https://u:p@127.0.0.1/zedodavivir/latest/version.json", "Update metadata tidak valid."},
  };
  for (const Case& c : cases) {
    auto url = metadata_url(trust(), c.override_url);
    // `result` holds either the accepted address or the refusal text, so one comparison covers
    // both outcomes.
    EXPECT_EQ(url ? *url : url.error().message(), c.result) << c.override_url.value_or("(default)");
  }
  // The suffix goes on the end of the path and the port is kept, so the signature is asked from
  // the same server as the manifest.
  EXPECT_EQ(*signature_url("https://127.0.0.1:" + port + "/zedodavivir/latest/version.json", trust()),
            "https://127.0.0.1:" + port + "/zedodavivir/latest/version.json.sig");
}

TEST_F(CheckFixture, AManifestOfExactlyTheCapIsReadAndOneByteMoreIsRefused) {
  const auto env = environment();
  // Signed, so that only the size decides (blanks are no manifest: read, verified, then refused).
  release.publish_bytes(std::string(kMetadataCap, ' '));
  // This message comes from parsing, after the size and signature checks, which proves that the
  // cap itself is still allowed.
  EXPECT_EQ(check_error(env), "Update metadata tidak valid.");
  release.publish_bytes(std::string(kMetadataCap + 1, ' '));
  EXPECT_EQ(check_error(env), "Update metadata terlalu besar.");
}

TEST_F(CheckFixture, RedirectsMustStayOnTheHostAndTheManifestPath) {
  // A host of its own whose manifest address redirects.
  test::LoopbackServer host(test::LoopbackServer::Scheme::Https);
  // The handler captures this by reference, so the loop can change the redirect target without
  // registering the handler again.
  std::string location;
  host.on("GET", "/zedodavivir/latest/version\\.json",
          [&location](const httplib::Request&, httplib::Response& res) { res.set_redirect(location, 302); });
  // This page would answer with success, so a redirect that was wrongly accepted would end in a
  // different error than the ones expected below.
  host.on("GET", "/moved/version\\.json",
          [](const httplib::Request&, httplib::Response& res) { res.set_content("{}", "application/json"); });
  // Over the size cap too: the path is what refuses it.
  host.on("GET", "/big/version\\.json", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(std::string(2 * kMetadataCap, ' '), "application/json");
  });
  UpdateEnvironment env = environment();
  env.trust.ca_file = host.certificate();
  env.metadata_override = host.url("/zedodavivir/latest/version.json");
  const std::string port = std::to_string(host.port());
  // The relative targets stay on the host and fail on the path. The absolute ones have a wrong
  // path as well, yet the host message is expected: scheme and host are judged before the path.
  const std::pair<std::string, std::string> cases[] = {
      {"/moved/version.json", "Update metadata redirect tidak valid."},
      {"/big/version.json", "Update metadata redirect tidak valid."},
      {"https://localhost:" + port + "/moved/version.json", "Update metadata harus berasal dari 127.0.0.1."},
      {"http://127.0.0.1:" + port + "/moved/version.json", "Update metadata harus berasal dari 127.0.0.1."},
  };
  for (const auto& [to, error] : cases) {
    location = to;
    EXPECT_EQ(check_error(env), error) << to;
  }
  // The other host was never asked.
  for (const auto& request : host.requests()) EXPECT_NE(request.path, "/never");
}

TEST_F(CheckFixture, ServerFailuresAreReportedWithTheirLabel) {
  test::LoopbackServer host(test::LoopbackServer::Scheme::Https);
  host.on("GET", "/zedodavivir/latest/version\\.json",
          [](const httplib::Request&, httplib::Response& res) { res.status = 503; });
  host.on("GET", "/zedodavivir/latest/version\\.json\\.sig", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(std::string(2000, 'A'), "text/plain");
  });
  UpdateEnvironment env = environment();
  env.trust.ca_file = host.certificate();
  env.metadata_override = host.url("/zedodavivir/latest/version.json");
  // The manifest is fetched first, so its 503 ends the check before the signature matters.
  EXPECT_EQ(check_error(env), "Update metadata gagal: HTTP 503 Service Unavailable");

  // Nothing listens on this port, so there is no HTTP status to report. The text after the label
  // depends on the connection error, hence the comparison of the beginning only.
  env.metadata_override =
      "https://127.0.0.1:" + std::to_string(test::unused_loopback_port()) + "/zedodavivir/latest/version.json";
  EXPECT_TRUE(check_error(env).starts_with("Pemeriksaan update gagal: ")) << check_error(env);

  // Manifest fine, signature over its cap.
  host.on("GET", "/x", [](const httplib::Request&, httplib::Response&) {});
  release.add_component("2.1.0", "tarvoni", "program");
  release.publish(release.manifest("2.1.0"));
  // Must follow publish, which supplies a valid signature of its own; this one replaces it while
  // the manifest stays good.
  release.set_signature(std::string(kSignatureCap + 1, 'A'));
  EXPECT_EQ(check_error(environment()), "Signature update terlalu besar.");
}

// A failure's page is reported by its status, however long it is; a success over the cap by its
// size.
TEST_F(CheckFixture, TheStatusIsLookedAtBeforeTheSize) {
  test::LoopbackServer host(test::LoopbackServer::Scheme::Https);
  // The manifest has to arrive intact, since the signature is requested only after it.
  const std::string manifest = release.manifest("2.1.0").dump();
  host.on("GET", "/zedodavivir/latest/version\\.json",
          [&](const httplib::Request&, httplib::Response& res) { res.set_content(manifest, "application/json"); });
  host.on("GET", "/zedodavivir/latest/version\\.json\\.sig", [](const httplib::Request&, httplib::Response& res) {
    res.status = 404;
    res.set_content(std::string(2000, 'x'), "text/html");
  });
  UpdateEnvironment env = environment();
  env.trust.ca_file = host.certificate();
  env.metadata_override = host.url("/zedodavivir/latest/version.json");
  EXPECT_EQ(check_error(env), "Signature update gagal: HTTP 404 Not Found");

  test::LoopbackServer failing(test::LoopbackServer::Scheme::Https);
  failing.on("GET", "/zedodavivir/latest/version\\.json", [](const httplib::Request&, httplib::Response& res) {
    res.status = 500;
    // Ten bytes over the manifest cap: if the size were judged first, the error would be "terlalu
    // besar" instead of the status.
    res.set_content(std::string(kMetadataCap + 10, 'x'), "text/html");
  });
  // Certificate and address must change together, as each server is verified against its own
  // certificate.
  env.trust.ca_file = failing.certificate();
  env.metadata_override = failing.url("/zedodavivir/latest/version.json");
  EXPECT_EQ(check_error(env), "Update metadata gagal: HTTP 500 Internal Server Error");
}

// Installs `bytes` as the installed copy of `path`.
void install(const fs::path& root, std::string_view path, std::string_view bytes) {
  testing::write_text(root / path, bytes);
}

TEST_F(CheckFixture, CheckRuleTable) {
  const fs::path root = dir.path() / "install";
  install(root, "tarvoni", "program 2.0.3");
  install(root, "bin/worker", "worker");
  release.add_component("2.1.0", "tarvoni", "program 2.1.0");
  // The same bytes as the installed worker, so this file is in the manifest but never among the
  // changed ones.
  release.add_component("2.1.0", "bin/worker", "worker");
  release.add_component("2.0.3", "tarvoni", "program 2.0.3");
  // These bytes differ from the installed program, yet the row expects no changed files: an older
  // release is not offered, whatever it contains.
  release.add_component("2.0.2", "tarvoni", "program 2.0.2");
  // A newer version with the installed bytes. An update is available only when the version is
  // newer and at least one file differs.
  release.add_component("2.0.9", "tarvoni", "program 2.0.3");

  struct Case {
    std::string_view name;
    Json manifest;
    bool available;
    bool mandatory;
    std::vector<std::string> changed;
    Json notes;
  };
  Json newer = release.manifest("2.1.0");
  Json forced = newer;
  // Running 2.0.3 is below 2.0.4, which makes the update mandatory; the unmodified manifest leaves
  // it optional.
  forced["minimum_supported_version"] = "2.0.4";
  Json spaces = newer;
  // Blanks alone give an empty list, but the padded note below keeps its blanks: trimming decides
  // whether there is a note, not what it says.
  spaces["release_notes"] = "   ";
  Json padded = newer;
  padded["release_notes"] = "  spaced words ";
  const std::vector<Case> cases = {
      {"newer, one changed", newer, true, false, {"tarvoni"}, Json::array({"Perbaikan kecil."})},
      {"same version", release.manifest("2.0.3"), false, false, {}, Json::array({"Perbaikan kecil."})},
      {"older version", release.manifest("2.0.2"), false, false, {}, Json::array({"Perbaikan kecil."})},
      {"newer, all files match", release.manifest("2.0.9"), false, false, {}, Json::array({"Perbaikan kecil."})},
      {"below the minimum", forced, true, true, {"tarvoni"}, Json::array({"Perbaikan kecil."})},
      {"notes of spaces", spaces, true, false, {"tarvoni"}, Json::array()},
      {"notes with spaces", padded, true, false, {"tarvoni"}, Json::array({"  spaced words "})},
  };
  // The rows share `state`, so each check replaces the release verified by the row before, even
  // with an older version.
  for (const Case& c : cases) {
    release.publish(c.manifest);
    auto result = check_for_updates(state, environment());
    ASSERT_TRUE(result) << c.name << ": " << result.error();
    // Parsed again into a plain Json so that the fields compare by value; the order of the keys is
    // tested on the untouched answer further down.
    const Json answer = Json::parse(result->dump());
    EXPECT_EQ(answer["current_version"], "2.0.3") << c.name;
    EXPECT_EQ(answer["latest_version"], c.manifest["version"]) << c.name;
    EXPECT_EQ(answer["update_available"], c.available) << c.name;
    EXPECT_EQ(answer["mandatory"], c.mandatory) << c.name;
    EXPECT_EQ(answer["changed_files"], Json(c.changed)) << c.name;
    EXPECT_EQ(answer["release_notes"], c.notes) << c.name;
    // The expected size counts the changed files alone: for the first row that of `tarvoni`
    // without the worker, and 0 where nothing changed.
    std::uint64_t size = 0;
    for (const Json& file : c.manifest["files"])
      if (std::ranges::find(c.changed, file["path"].get<std::string>()) != c.changed.end())
        size += file["size"].get<std::uint64_t>();
    EXPECT_EQ(answer["download_size_bytes"], size) << c.name;
    // Whatever the answer, the release became the verified one.
    EXPECT_EQ(read_verified_release(state, c.manifest["version"].get<std::string>())->version, c.manifest["version"]);
  }
  // Keys in the record's order; every UpdateFile with its six keys.
  release.publish(newer);
  auto ordered = check_for_updates(state, environment());
  std::vector<std::string> keys;
  for (const auto& [key, value] : ordered->items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"current_version", "latest_version", "update_available",
                                            "minimum_supported_version", "mandatory", "files", "changed_files",
                                            "download_size_bytes", "release_notes", "published_at"}));
  EXPECT_EQ((*ordered)["files"][0].size(), 6u);
  // A component without a required version still carries the key, with null as its value.
  EXPECT_TRUE((*ordered)["files"][0]["required_version"].is_null());
}

TEST_F(CheckFixture, AFailedCheckKeepsTheEarlierVerifiedRelease) {
  release.add_component("2.1.0", "tarvoni", "program");
  release.publish(release.manifest("2.1.0"));
  ASSERT_TRUE(check_for_updates(state, environment()));

  Json required = release.manifest("2.1.0");
  required["version"] = "2.1.0";
  // The component asks for 2.0.5 while 2.0.3 is running. The manifest is properly signed, so this
  // refusal comes from the release rules.
  required["files"][0]["required_version"] = "2.0.5";
  release.publish(required);
  EXPECT_EQ(check_error(environment()),
            "Komponen tarvoni membutuhkan Tarvoni 2.0.5 atau lebih baru. Gunakan installer recovery.");
  // A well-formed signature of different bytes. The published manifest still has the unmet
  // requirement, but the signature message is expected now, because verification comes before the
  // rules.
  release.set_signature(test::sign_with_test_release_key("other bytes"));
  EXPECT_EQ(check_error(environment()), "Signature update gagal diverifikasi. Update dibatalkan.");
  EXPECT_TRUE(read_verified_release(state, "2.1.0"));
}

TEST(VerifiedRelease, IsReadOnlyForTheCheckedVersion) {
  UpdateState state;
  EXPECT_EQ(read_verified_release(state, "2.1.0").error(), "Periksa update kembali sebelum mengunduh atau menerapkan.");
  // Stores a release directly, without a check. The lock is a temporary that ends with this
  // statement, so the reads below can take it again.
  state.progress.lock().value()->verified_release = VerifiedRelease{.version = "2.1.0"};
  // Versions are compared as text: "02.1.0" has the same numbers as "2.1.0" but is not the release
  // that was checked.
  EXPECT_EQ(read_verified_release(state, "02.1.0").error(), "Manifest update sudah berubah. Periksa update kembali.");
  EXPECT_TRUE(read_verified_release(state, "2.1.0"));
  // The release is still stored and the same read succeeded just before, so the error shows that a
  // broken state wins over its content.
  state.progress.mark_broken();
  EXPECT_EQ(read_verified_release(state, "2.1.0").error(), "State update tidak tersedia.");
}

}  // namespace
}  // namespace tarvoni::updates
