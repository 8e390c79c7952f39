#include "multistream/tiktok_session_push.hpp"

#include "multistream/manager_channel.hpp"
#include "tiktok/tiktok_live_session.hpp"

namespace tarvoni::multistream {

void push_tiktok_session_to_manager(MultiStreamState& state) {
  {
    auto held = state.manager.lock();
    if (!held || !**held) return;
  }
  // Reading the protected file happens after the lock is released; a failed send is ignored.
  (void)send_manager_command(state.manager, tiktok::build_set_tiktok_session_command());
}

}  // namespace tarvoni::multistream
