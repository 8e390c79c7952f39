// The events the host sends to the pages, as the interface knows them: name and, as a type only,
// payload. A test (test/host/eventList.test.ts) compares the names with the host's own list
// (`tarvoni_command_list --events`, which the host's tests compare with its emitters) both ways.
// A payload the page reads field by field at its intake stays `unknown` here.
//
// Adding an event the host now sends: one line here, in the same change as the host's.
import type { EventHandler } from "./core";
import type { UpdateDownloadProgress } from "./updateRecords";

/** One event: its payload, as a type only. */
export interface EventRow<P> {
  readonly payload?: P;
}

/** A row: `carries<UpdateDownloadProgress>()`. */
function carries<P = unknown>(): EventRow<P> {
  return {};
}

export const HOST_EVENTS = {
  "worker-event": carries(),
  "worker-log": carries<string>(),
  "smart-layout-progress": carries(),
  "gpu-tool-progress": carries(),
  "multistream-event": carries(),
  "multistream-merge-progress": carries(),
  "multistream-hook-queue": carries(),
  "tiktok-live-login": carries<{ status?: string; message?: string | null }>(),
  "identity-event": carries(),
  "tiktok-upload-progress": carries(),
  "tiktok-publish-session": carries(),
  "social-upload-progress": carries(),
  "youtube-upload-progress": carries(),
  "update-download-progress": carries<UpdateDownloadProgress>(),
  "deep-link://new-url": carries<string[]>(),
  "drag-drop://drop": carries(),
} as const satisfies Record<string, EventRow<unknown>>;

export type HostEventName = keyof typeof HOST_EVENTS;
export type HostEventPayload<N extends HostEventName> = (typeof HOST_EVENTS)[N] extends EventRow<infer P> ? P : never;

/** The names of the list (read by the list check). */
export function listedEvents(): HostEventName[] {
  return Object.keys(HOST_EVENTS) as HostEventName[];
}

/** Subscribes a handler to one of the host's events; answers the unsubscribe. */
export type OnHostEvent = <N extends HostEventName>(event: N, handler: EventHandler<HostEventPayload<N>>) => () => void;
