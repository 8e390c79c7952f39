#pragma once
// download_update's work: the changed components of the verified release fetched in 16 MiB
// ranges with bounded retries into the version's staging folder, each checked before it gets its
// final name, then the staging manifest.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/json.hpp"
#include "core/result.hpp"
#include "updates/update_environment.hpp"
#include "updates/update_state.hpp"

namespace tarvoni::updates {

inline constexpr std::uint64_t kRangeBytes = 16'777'216;
inline constexpr int kRangeAttempts = 6;

struct StagedUpdate {
  std::string version;
  std::filesystem::path staging_path;
  std::vector<UpdateFile> files;
  std::uint64_t size_bytes = 0;
};
// {"version","staging_path","files","size_bytes"} in this order.
OrderedJson staged_update_json(const StagedUpdate& staged);
std::optional<StagedUpdate> staged_update_from_json(const Json& value);

// <data folder>/updates/<version>, created if missing.
Result<std::filesystem::path> update_staging_dir(const UpdateEnvironment& environment, std::string_view version);

// The download of one verified release.
Result<StagedUpdate> download_release(const VerifiedRelease& release, const UpdateEnvironment& environment);

// The command: one download at a time, of the verified release for `version`.
Result<StagedUpdate> download_update(UpdateState& state, const UpdateEnvironment& environment,
                                     std::string_view version);

}  // namespace tarvoni::updates
