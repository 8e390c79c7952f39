// Whether multi-stream work runs in the main window (an update waits for it): an active
// stream, a party aligning its streams, or a Party Clip rendering.
import { useSyncExternalStore } from "react";
import { multistreamStore } from "../multistreamStore";
import { activeSessionCount } from "../streamActions";
import { partyWorkRunning } from "./partyCards";

export function useMultistreamWorkRunning(): boolean {
  const store = multistreamStore();
  return useSyncExternalStore(store.subscribe, () => {
    const model = store.current();
    return activeSessionCount(model.sessions) > 0 || partyWorkRunning(model.parties, model.candidates);
  });
}
