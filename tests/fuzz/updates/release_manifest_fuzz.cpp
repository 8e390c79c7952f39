// The release manifest and its signature text. The first line is the signature text, the rest
// the manifest bytes: the signature check runs first (over the exact bytes), then the manifest is
// read and held to every release rule whatever the signature said, as a manifest that passed it
// would be.
#include <cstdlib>

#include "fuzz/fuzz_input.hpp"
#include "updates/manifest_fetch.hpp"
#include "updates/release_manifest.hpp"
#include "updates/release_version.hpp"
#include "updates/trust_anchor.hpp"

using namespace tarvoni;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto text = fuzz::as_text(data, size);
  const auto line_end = text.find('\n');
  const auto signature = text.substr(0, line_end);
  const auto manifest = line_end == std::string_view::npos ? std::string_view() : text.substr(line_end + 1);
  const auto trust = updates::built_in_update_trust();

  (void)updates::fetch_release_metadata(manifest, signature, trust);
  const auto release = updates::parse_release_metadata(manifest);
  if (!release) {
    if (release.error() != "Update metadata tidak valid.") std::abort();
    return 0;
  }
  (void)updates::validate_release_metadata(*release, trust.host);
  (void)updates::release_notes_list(*release);
  (void)updates::parse_release_version(release->version);
  (void)updates::parse_release_version(release->minimum_supported_version);
  if (const auto running = updates::parse_release_version("1.0.0"))
    (void)updates::check_required_versions(release->files, *running);
  for (const auto& file : release->files) {
    (void)updates::validate_component_path(file.path);
    // A component written and read back is the same component.
    const auto again = updates::update_file_from_json(Json::parse(to_compact_json(updates::update_file_json(file))));
    if (!again || !updates::same_update_file(*again, file)) std::abort();
  }
  return 0;
}
