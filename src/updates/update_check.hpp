#pragma once
// check_for_updates and the reading of the verified release that download and apply start from.
#include <string_view>

#include "core/json.hpp"
#include "core/result.hpp"
#include "updates/update_environment.hpp"
#include "updates/update_state.hpp"

namespace tarvoni::updates {

// The UpdateCheckResult object. On success the release becomes the verified one.
Result<OrderedJson> check_for_updates(UpdateState& state, const UpdateEnvironment& environment);

// The check's rules over a manifest already fetched and verified (the command's steps 3 to 9).
Result<OrderedJson> check_release(UpdateState& state, const UpdateEnvironment& environment,
                                  const ReleaseMetadata& release);

// A copy of the verified release when it is the one for `version`.
Result<VerifiedRelease> read_verified_release(UpdateState& state, std::string_view version);

}  // namespace tarvoni::updates
