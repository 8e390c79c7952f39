// The host events the main window hears: one shell listener per event (made by the start-up
// work), relayed to the pages that subscribe through the shell's `onHostEvent`.
import { useCallback, useRef } from "react";
import type { EventHandler, HostEventName, OnHostEvent } from "../../host";
import { UPLOAD_EVENTS } from "../../publish/uploadRuntime";

/** Host events the main window hears for its whole life; pages subscribe through the shell. */
export const SHELL_EVENTS = [
  "worker-event",
  "gpu-tool-progress",
  "identity-event",
  "multistream-event",
  "multistream-merge-progress",
  "update-download-progress",
  ...UPLOAD_EVENTS,
] as const satisfies readonly HostEventName[];

export type EventSubscribers = Map<string, Set<EventHandler<unknown>>>;

export function useHostEventRelay() {
  const subscribers = useRef(new Map() as EventSubscribers);
  const onHostEvent: OnHostEvent = useCallback((event: HostEventName, handler: EventHandler<never>) => {
    const set = subscribers.current.get(event) ?? new Set();
    subscribers.current.set(event, set);
    set.add(handler as EventHandler<unknown>);
    return () => {
      set.delete(handler as EventHandler<unknown>);
    };
  }, []);

  return { subscribers, onHostEvent };
}
