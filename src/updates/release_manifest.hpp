#pragma once
// The release manifest "version.json": its format, the rules every release must satisfy before
// any of it is trusted, the component path rule and the rule that ties every address to the
// download host.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.hpp"
#include "core/result.hpp"
#include "updates/release_version.hpp"

namespace tarvoni::updates {

// The components an installation is made of, by their normalised path: the program itself and
// the programs beside it in "bin".
inline constexpr std::string_view kProgramComponent = "tarvoni";
inline constexpr std::string_view kAllowedComponents[] = {"tarvoni", "bin/worker", "bin/ffmpeg", "bin/ffprobe"};

inline constexpr std::uint64_t kMaxComponentBytes = 1'073'741'824;  // 1 GiB
inline constexpr std::uint64_t kMaxReleaseBytes = 2'147'483'648;    // 2 GiB

struct UpdateFile {
  std::string path;
  std::string sha256;
  std::uint64_t size = 0;
  std::string url;
  std::optional<std::string> required_version;
  std::vector<std::string> dependencies;
};

// Equal ignoring the case of the digest's letters.
bool same_update_file(const UpdateFile& a, const UpdateFile& b);

struct ReleaseMetadata {
  std::string version;
  std::string minimum_supported_version;
  bool mandatory = false;
  std::vector<UpdateFile> files;
  // Absent, one text, or a list of texts.
  std::optional<std::string> notes_text;
  std::optional<std::vector<std::string>> notes_list;
  std::optional<std::string> published_at;
};

// {"path","sha256","size","url","required_version","dependencies"} in this order.
OrderedJson update_file_json(const UpdateFile& file);
// An UpdateFile object as written above (or in a manifest); nothing when a key is missing or of
// the wrong type.
std::optional<UpdateFile> update_file_from_json(const Json& value);

// Strict parse of the manifest bytes ("Update metadata tidak valid." for anything that is not
// one object of the format: invalid JSON, a repeated key, a missing required key, a wrong type).
Result<ReleaseMetadata> parse_release_metadata(std::string_view bytes);

// "Path komponen update tidak valid." / "Komponen update tidak diizinkan: <normalised path>".
Result<std::string> validate_component_path(std::string_view path);

// The download-host rule: https on exactly `host`, no credentials, no fragment. `label` names
// the address in the messages ("Update metadata", "Signature update", "Komponen update").
struct CheckedUrl {
  std::string path;  // percent-encoded, as sent
  bool has_query = false;
};
Result<CheckedUrl> check_update_url(std::string_view url, std::string_view label, std::string_view host);

// The address of one component: on the host, exactly
// "/zedodavivir/releases/<version>/components/<normalised path>", no query.
Status check_component_url(std::string_view url, std::string_view version, std::string_view normalised_path,
                           std::string_view host);

// The first violated rule's message.
Status validate_release_metadata(const ReleaseMetadata& release, std::string_view host);

// Refuses a component that needs a newer program than the running one.
Status check_required_versions(const std::vector<UpdateFile>& files, const ReleaseVersion& running);

// The notes as a list: a text is one item (none when empty or only white space), a list its items.
std::vector<std::string> release_notes_list(const ReleaseMetadata& release);

}  // namespace tarvoni::updates
