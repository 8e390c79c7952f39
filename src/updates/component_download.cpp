/*
 * Downloads the changed components of a verified release into a staging folder and records them in
 * a manifest. download_update lets one download run at a time and passes the stored release to
 * download_release, which checks it again, empties the payload folder and takes the components one
 * after another. Each is fetched in byte ranges into a ".part" file, flushed, verified against its
 * hash and size, and only then renamed to its final name. One Counters object runs through the
 * whole download, so progress covers all components together. The first failure ends the download.
 */
#include "updates/component_download.hpp"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include "core/http_status.hpp"
#include "core/os_error.hpp"
#include "core/utf8.hpp"
#include "platform/atomic_file.hpp"
#include "updates/installed_components.hpp"
#include "updates/release_http.hpp"
#include "updates/update_check.hpp"

namespace tarvoni::updates {

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Shared by all components of one download: total is fixed before the first request, downloaded
// grows with each written range, and began gives the average speed. last_event spaces out the
// progress events.
struct Counters {
  std::uint64_t total = 0;
  std::uint64_t downloaded = 0;
  Clock::time_point began;
  Clock::time_point last_event;
};

// An open file that closes itself.
struct OpenFile {
  int fd = -1;
  ~OpenFile() {
    if (fd >= 0) ::close(fd);
  }
};

// A write may take fewer bytes than offered, so the view is shortened by what was taken and the
// rest is offered again. An interrupted call (EINTR) is repeated; other errors end the download.
Status write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return fail("Staging gagal ditulis: " + os_error_text(errno));
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return {};
}

// One attempt at one range: its bytes, or the attempt's message.
Result<std::string> fetch_range(const UpdateEnvironment& environment, const std::string& url,
                                const std::string& expected_path, std::uint64_t start, std::uint64_t end,
                                std::uint64_t size) {
  // Both ends are inclusive, as in the HTTP Range header: 0 to 99 is 100 bytes.
  const std::uint64_t length = end - start + 1;
  auto answer = release_get({.url = url,
                             .label = "Komponen update",
                             .cap = length,
                             .range = "bytes=" + std::to_string(start) + "-" + std::to_string(end),
                             .timeout = std::chrono::milliseconds(120'000)},
                            environment.trust);
  if (!answer) return fail(answer.error().context("permintaan gagal: "));
  if (answer->redirect_error) return fail(*answer->redirect_error);
  // The path after redirects must still be the component's own, so an answer for another file or
  // version is refused even when its length would fit.
  if (answer->final_address.path != expected_path)
    return fail("Redirect komponen update tidak valid: " + expected_path);
  // A partial answer must name exactly the range asked for, before its status or its length is
  // looked at; a whole file is accepted only for a first range that reaches the end, and is
  // otherwise refused for its status before any of its body beyond the range is read.
  if (answer->status == 206) {
    const std::string expected =
        "bytes " + std::to_string(start) + "-" + std::to_string(end) + "/" + std::to_string(size);
    std::string got;
    // The first match decides. Without the header got stays empty and can never equal the expected
    // text, so such a 206 is refused.
    for (const auto& [key, value] : answer->headers)
      if (key == "content-range") {
        got = value;
        break;
      }
    if (got != expected) return fail("Content-Range tidak cocok (" + got + ", seharusnya " + expected + ")");
  } else if (!(answer->status == 200 && start == 0 && end == size - 1)) {
    return fail("HTTP " + http_status_text(answer->status));
  }
  // At most one byte past the range is read, so a longer answer (declared or sent) reads as that.
  if (answer->over_cap)
    return fail("potongan " + std::to_string(start) + "-" + std::to_string(end) + " berukuran " +
                std::to_string(length + 1) + " byte, seharusnya " + std::to_string(length));
  // A short body fails the attempt. Ranges are appended without seeking, so one missing byte would
  // shift everything after it.
  if (answer->body.size() != length)
    return fail("potongan " + std::to_string(start) + "-" + std::to_string(end) + " berukuran " +
                std::to_string(answer->body.size()) + " byte, seharusnya " + std::to_string(length));
  return std::move(answer->body);
}

void send_progress(const UpdateEnvironment& environment, const Counters& counters, std::uint8_t percent,
                   std::uint64_t speed, const std::string& message) {
  OrderedJson payload = OrderedJson::object();
  payload["progress"] = percent;
  payload["downloaded_bytes"] = counters.downloaded;
  payload["total_bytes"] = counters.total;
  payload["speed_bps"] = speed;
  payload["message"] = message;
  environment.emit_progress(payload);
}

// The whole component into `fd`: the network side after its retries, a local write failure at
// once (never retried).
Status download_component(const UpdateEnvironment& environment, int fd, const std::string& url,
                          const std::string& normalised_path, const std::string& expected_path, std::uint64_t size,
                          Counters& counters) {
  // Walks the file in order. With ranges of 4 bytes, a size of 10 gives 0-3, 4-7 and 8-9; min()
  // cuts the last one at size - 1. A size of 0 makes no request at all.
  for (std::uint64_t start = 0; start < size;) {
    const std::uint64_t end = std::min(size - 1, start + kRangeBytes - 1);
    Result<std::string> bytes = fail("");
    for (int attempt = 1; attempt <= kRangeAttempts; ++attempt) {
      bytes = fetch_range(environment, url, expected_path, start, end, size);
      if (bytes) break;
      // The wait doubles with each failure: 1000 ms after the first, 2000 ms after the second, and
      // none after the last attempt, where nothing follows.
      if (attempt < kRangeAttempts && environment.sleep) environment.sleep(std::chrono::milliseconds(500LL << attempt));
    }
    if (!bytes)
      return fail(bytes.error().context("setelah " + std::to_string(kRangeAttempts) + " percobaan, potongan " +
                                        std::to_string(start) + "-" + std::to_string(end) + " gagal: "));
    // Only a complete range reaches the file, so a retried attempt leaves no stray bytes in it.
    TRY_STATUS(write_all(fd, *bytes));
    counters.downloaded += bytes->size();
    const auto now = Clock::now();
    if (now - counters.last_event >= std::chrono::milliseconds(200)) {
      // Speed is the average since the whole download began, and the floor of 0.001 s avoids a
      // division by zero. Percent is rounded down and held at 99, as 100 is sent only after the
      // manifest is saved: 50 of 200 bytes gives 25, 200 of 200 gives 99.
      const double seconds = std::max(0.001, std::chrono::duration<double>(now - counters.began).count());
      const auto percent = static_cast<std::uint8_t>(
          std::min<std::uint64_t>(99, counters.total ? counters.downloaded * 100 / counters.total : 0));
      send_progress(environment, counters, percent, static_cast<std::uint64_t>(counters.downloaded / seconds),
                    "Mengunduh " + isolated_name(normalised_path) + "...");
      counters.last_event = now;
    }
    start = end + 1;
  }
  return {};
}

}  // namespace

// Writes the manifest's form; staged_update_from_json reads the same four keys back, so a change
// to a key or its type has to be made in both.
OrderedJson staged_update_json(const StagedUpdate& staged) {
  OrderedJson out = OrderedJson::object();
  out["version"] = staged.version;
  out["staging_path"] = staged.staging_path.string();
  out["files"] = OrderedJson::array();
  for (const UpdateFile& file : staged.files) out["files"].push_back(update_file_json(file));
  out["size_bytes"] = staged.size_bytes;
  return out;
}

// All or nothing: a missing key, a wrong type or a single unreadable file entry gives nullopt,
// never a partly filled record. Each type is tested before get(), so bad input does not end in an
// exception. Unknown extra keys are ignored.
std::optional<StagedUpdate> staged_update_from_json(const Json& value) {
  if (!value.is_object()) return std::nullopt;
  if (!value.contains("version") || !value.at("version").is_string()) return std::nullopt;
  if (!value.contains("staging_path") || !value.at("staging_path").is_string()) return std::nullopt;
  if (!value.contains("files") || !value.at("files").is_array()) return std::nullopt;
  // Must be an unsigned integer, so a negative or fractional size is refused.
  if (!value.contains("size_bytes") || !value.at("size_bytes").is_number_unsigned()) return std::nullopt;
  StagedUpdate staged{.version = value.at("version").get<std::string>(),
                      .staging_path = value.at("staging_path").get<std::string>(),
                      .size_bytes = value.at("size_bytes").get<std::uint64_t>()};
  for (const Json& entry : value.at("files")) {
    auto file = update_file_from_json(entry);
    if (!file) return std::nullopt;
    staged.files.push_back(std::move(*file));
  }
  return staged;
}

Result<fs::path> update_staging_dir(const UpdateEnvironment& environment, std::string_view version) {
  // Called for its check alone: the version becomes a folder name below, so text that does not
  // parse as a version must not get that far.
  TRY(parse_release_version(version));
  const fs::path data = TRY(environment.data_dir);
  const fs::path folder = data / "updates" / std::string(version);
  std::error_code error;
  fs::create_directories(folder, error);
  if (error) return fail("Folder update gagal dibuat: " + os_error_text(error));
  return folder;
}

Result<StagedUpdate> download_release(const VerifiedRelease& release, const UpdateEnvironment& environment) {
  TRY(parse_release_version(release.version));
  if (release.files.empty()) return fail("Tidak ada komponen berubah untuk diunduh.");
  // Rebuilt so that the metadata checks can run again on what is about to be downloaded. The
  // release's own version stands in as the minimum supported one, so this pass says nothing about
  // the real minimum.
  const ReleaseMetadata again{
      .version = release.version, .minimum_supported_version = release.version, .files = release.files};
  TRY_STATUS(validate_release_metadata(again, environment.trust.host));
  TRY_STATUS(check_required_versions(release.files, TRY(parse_release_version(environment.running_version))));
  const fs::path root = TRY(environment.install_root);
  // From here on only components that differ from the installed ones count, in the totals, the
  // downloads and the manifest. None at all is an error, not an empty update.
  const std::vector<UpdateFile> changed = TRY(changed_components(release.files, root));
  if (changed.empty()) return fail("Komponen lokal sudah sama dengan release terbaru.");

  const fs::path staging = TRY(update_staging_dir(environment, release.version));
  const fs::path payload = staging / "payload";
  std::error_code error;
  // Every download starts from an empty payload, so files of an earlier attempt cannot mix with
  // this one; nothing is resumed.
  if (fs::exists(payload, error)) {
    fs::remove_all(payload, error);
    if (error) return fail("Staging update lama gagal dibersihkan: " + os_error_text(error));
  }
  fs::create_directories(payload, error);
  if (error) return fail("Staging update gagal dibuat: " + os_error_text(error));

  Counters counters;
  for (const UpdateFile& file : changed) counters.total += file.size;
  counters.began = Clock::now();

  for (const UpdateFile& file : changed) {
    const std::string path = TRY(validate_component_path(file.path));
    TRY_STATUS(check_component_url(file.url, release.version, path, environment.trust.host));
    const fs::path staged = payload / path;
    fs::path part = staged;
    // Replaces the extension rather than adding one: "a.dll" and "a.exe" both use "a.part". That
    // works because each component is renamed before the next one opens its file, so downloading
    // them in parallel would need distinct names.
    part.replace_extension("part");
    fs::create_directories(staged.parent_path(), error);
    if (error) return fail("Folder staging gagal dibuat: " + os_error_text(error));
    OpenFile out{::open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644)};
    if (out.fd < 0) return fail("Staging " + path + " gagal dibuka: " + os_error_text(errno));
    // Whatever ends this component before its rename, no partial file stays behind.
    struct RemovePart {
      const fs::path& part;
      bool kept = false;
      ~RemovePart() {
        std::error_code ignored;
        if (!kept) fs::remove(part, ignored);
      }
    } remove_part{part};

    // Restarted per component, so its first progress event comes at least 200 ms after it begins.
    counters.last_event = Clock::now();
    const std::string expected_path = "/zedodavivir/releases/" + release.version + "/components/" + path;
    auto done = download_component(environment, out.fd, file.url, path, expected_path, file.size, counters);
    if (!done) return fail(done.error().context("Download " + isolated_name(path) + " terputus: "));
    // The order matters: flush to disk, verify the file as a whole, then rename. Range checks
    // cover only position and length, so wrong content shows up here, and a file under its final
    // name has passed the check.
    if (::fsync(out.fd) != 0) return fail("Staging " + path + " gagal disimpan: " + os_error_text(errno));
    TRY_STATUS(verify_component_file(part, file.sha256, file.size));
    fs::rename(part, staged, error);
    if (error) return fail("Staging " + path + " gagal disiapkan: " + os_error_text(error));
    // Set only after the rename succeeded; every earlier return leaves it false and the destructor
    // removes the part file.
    remove_part.kept = true;
  }

  // size_bytes counts the bytes fetched for the changed components, not the size of the full
  // release.
  StagedUpdate result{
      .version = release.version, .staging_path = staging, .files = changed, .size_bytes = counters.downloaded};
  std::string text;
  // Serialising can throw; here it becomes an ordinary failure like the others.
  try {
    text = staged_update_json(result).dump(2);
  } catch (const std::exception& e) {
    return fail(std::string("Manifest staging gagal dibuat: ") + e.what());
  }
  // Written last, once every component is in place, so a download that fails earlier never writes
  // a manifest for itself.
  if (auto written = platform::write_file_atomic(staging / "manifest.json", text); !written)
    return fail(written.error().context("Manifest staging gagal disimpan: "));
  send_progress(environment, counters, 100, 0, "Semua komponen terverifikasi. Update siap diterapkan.");
  return result;
}

Result<StagedUpdate> download_update(UpdateState& state, const UpdateEnvironment& environment,
                                     std::string_view version) {
  // Test and claim are one atomic step, so of two simultaneous calls exactly one goes on.
  bool expected = false;
  if (!state.download_running.compare_exchange_strong(expected, true))
    return fail("Download update lain masih berjalan.");
  // Declared after the claim on purpose: a refused call returns above and must not clear the flag
  // of the download that holds it. From here every way out clears it, also when no verified
  // release can be read.
  struct Clear {
    std::atomic<bool>& flag;
    ~Clear() { flag.store(false); }
  } clear{state.download_running};
  const VerifiedRelease release = TRY(read_verified_release(state, version));
  return download_release(release, environment);
}

}  // namespace tarvoni::updates
