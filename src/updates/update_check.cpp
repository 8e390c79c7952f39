/*
 * Compares a release manifest with the running version and the installed files, and reports the
 * outcome as JSON. A check that passes stores the release in the shared state, under the progress
 * lock. read_verified_release later gives out a copy of it, so a check has to come before it.
 */
#include "updates/update_check.hpp"

#include "updates/installed_components.hpp"
#include "updates/manifest_fetch.hpp"

namespace tarvoni::updates {

Result<OrderedJson> check_release(UpdateState& state, const UpdateEnvironment& environment,
                                  const ReleaseMetadata& release) {
  TRY_STATUS(validate_release_metadata(release, environment.trust.host));
  const ReleaseVersion running = TRY(parse_release_version(environment.running_version));
  const ReleaseVersion latest = TRY(parse_release_version(release.version));
  const ReleaseVersion minimum = TRY(parse_release_version(release.minimum_supported_version));
  TRY_STATUS(check_required_versions(release.files, running));

  std::vector<UpdateFile> changed;
  // The installation folder is needed for a newer release alone, so an unknown folder is no error
  // when the program is up to date.
  if (latest > running) {
    const std::filesystem::path root = TRY(environment.install_root);
    changed = TRY(changed_components(release.files, root));
  }
  std::uint64_t download_size = 0;
  for (const UpdateFile& file : changed) download_size += file.size;

  OrderedJson result = OrderedJson::object();
  result["current_version"] = environment.running_version;
  result["latest_version"] = release.version;
  // A newer release whose files all match the installed ones is not offered.
  result["update_available"] = latest > running && !changed.empty();
  result["minimum_supported_version"] = release.minimum_supported_version;
  // Running 1.2.0 with a minimum of 1.3.0 makes the update mandatory even when the manifest's own
  // flag is false.
  result["mandatory"] = release.mandatory || running < minimum;
  result["files"] = OrderedJson::array();
  for (const UpdateFile& file : release.files) result["files"].push_back(update_file_json(file));
  result["changed_files"] = OrderedJson::array();
  for (const UpdateFile& file : changed) result["changed_files"].push_back(file.path);
  result["download_size_bytes"] = download_size;
  result["release_notes"] = release_notes_list(release);
  result["published_at"] = release.published_at ? OrderedJson(*release.published_at) : OrderedJson(nullptr);

  // Locked and stored last, so a failed check leaves the earlier verified release in place and the
  // file comparison does not hold the lock. The full file list is kept, not just the changed
  // files.
  auto progress = state.progress.lock();
  if (!progress) return fail("State update tidak tersedia.");
  (*progress)->verified_release = VerifiedRelease{.version = release.version, .files = release.files};
  return result;
}

Result<OrderedJson> check_for_updates(UpdateState& state, const UpdateEnvironment& environment) {
  const ReleaseMetadata release = TRY(fetch_verified_manifest(environment.trust, environment.metadata_override));
  return check_release(state, environment, release);
}

Result<VerifiedRelease> read_verified_release(UpdateState& state, std::string_view version) {
  auto progress = state.progress.lock();
  if (!progress) return fail("State update tidak tersedia.");
  const auto& verified = (*progress)->verified_release;
  if (!verified) return fail("Periksa update kembali sebelum mengunduh atau menerapkan.");
  // Compared as text, so "1.2.0" does not match "1.02.0", although both parse to the same numbers.
  if (verified->version != version) return fail("Manifest update sudah berubah. Periksa update kembali.");
  return *verified;
}

}  // namespace tarvoni::updates
