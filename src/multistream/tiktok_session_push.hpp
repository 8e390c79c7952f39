#pragma once
// Hands the stored TikTok Live session (or null cookies, when none is stored) to a running
// manager; nothing when no manager runs. The manager lock is held only to look.
#include "multistream/multistream_state.hpp"

namespace tarvoni::multistream {

void push_tiktok_session_to_manager(MultiStreamState& state);

}  // namespace tarvoni::multistream
