// The stream map a user draws for a watched stream: the percent fields' rule, the map the dialog
// sends, and the save handshake (the command's answer and the manager's confirmation).
import { isValidLayoutMap, type Box, type LayoutMap } from "../common/layoutMap";
import { errorText } from "../common/format";
import { clamp } from "../common/numbers";

export const STEP_NAMES = ["Facecam", "Tamu / Discord", "Donation"] as const;
export const NEW_BOX: Box = [0, 0, 0.25, 0.25];
export const CONFIRM_TIMEOUT_MS = 10_000;

export const MAP_INVALID = "Peta Stream tidak valid.";
export const MAP_OUTSIDE = "Kotak harus berada di dalam frame.";
export const MAP_SAVE_FAILED = "Peta Stream gagal disimpan.";
export const MAP_STREAM_GONE = "Stream sudah dihentikan.";
export const MAP_NOT_CONFIRMED = "Konfirmasi Peta Stream belum diterima. Coba simpan lagi.";
export const MAP_CONFIRMED_ACTIVITY = "Peta Stream manual siap";

export type BoxField = 0 | 1 | 2 | 3; // left, top, width, height

const round4 = (value: number) => Math.round(value * 10000) / 10000;

/**
 * The box after typing `percent` into one of the four fields (empty text changes nothing): the
 * value as a fraction, clamped, then the box held inside the frame (left and top at most 0.97).
 */
export function boxWithField(box: Box | null, field: BoxField, percent: string): Box | null {
  if (percent.trim() === "") return box;
  const value = Number(percent);
  if (!Number.isFinite(value)) return box;
  const next: Box = [...(box ?? NEW_BOX)] as Box;
  next[field] = field >= 2 ? clamp(value / 100, 0.03, 1) : clamp(value / 100, 0, 1);
  next[0] = Math.min(next[0], 0.97);
  next[1] = Math.min(next[1], 0.97);
  next[2] = Math.min(next[2], 1 - next[0]);
  next[3] = Math.min(next[3], 1 - next[1]);
  return next.map(round4) as Box;
}

/** A box's field in percent with one decimal, as the number fields show it. */
export function fieldPercent(box: Box | null, field: BoxField): string {
  return box ? (Math.round(box[field] * 1000) / 10).toFixed(1) : "";
}

/** The map a save sends, or the message that stops it. */
export function buildStreamMap(facecam: Box | null, guest: Box | null, donation: Box | null, skipDonation: boolean): LayoutMap | string {
  if (!facecam) return MAP_OUTSIDE;
  if (!skipDonation && !donation) return MAP_OUTSIDE;
  // The host insists on a guest list, an empty one when the guest step was skipped.
  const map: LayoutMap = {
    version: 1,
    manual: true,
    mode: "stack",
    streamer: { box: facecam },
    guests: { tiles: guest ? [{ box: guest }] : [] },
  };
  if (!skipDonation && donation) map.donation_box = donation;
  return isValidLayoutMap(map) ? map : MAP_OUTSIDE;
}

/** The preview's map: stack with a facecam box, else the whole gameplay. */
export function previewMap(facecam: Box | null, guest: Box | null): LayoutMap {
  return {
    version: 1,
    manual: true,
    mode: facecam ? "stack" : "gameplay_only",
    ...(facecam ? { streamer: { box: facecam } } : {}),
    guests: { tiles: guest ? [{ box: guest }] : [] },
  };
}

export interface SaveDependencies {
  /** Hears "multistream-event" payloads; returns the unsubscribe. */
  onManagerEvent(handler: (payload: Record<string, unknown>) => void): () => void;
  send(streamId: string, layoutMap: LayoutMap): Promise<unknown>;
  timeoutMs?: number;
}

/**
 * Sends the map and waits for both the command's answer and the manager's confirmation for this
 * stream; rejects with the message to show (the manager's refusal, the stream's end, the time
 * limit or the command's failure).
 */
export function saveStreamMap(streamId: string, map: unknown, deps: SaveDependencies): Promise<void> {
  if (!isValidLayoutMap(map)) return Promise.reject(MAP_INVALID);
  return new Promise<void>((resolve, reject) => {
    let answered = false;
    let confirmed = false;
    let settled = false;
    let stopListening: () => void = () => {};
    const finish = (failure?: string) => {
      if (settled) return;
      if (failure === undefined && !(answered && confirmed)) return;
      settled = true;
      clearTimeout(timer);
      stopListening();
      if (failure === undefined) resolve();
      else reject(failure);
    };
    stopListening = deps.onManagerEvent((event) => {
      if (event.stream_id !== streamId) return;
      if (
        event.type === "stream_update" &&
        typeof event.activity === "string" &&
        event.activity.startsWith(MAP_CONFIRMED_ACTIVITY) &&
        event.manual_layout_map &&
        event.layout_map_pending === false
      ) {
        confirmed = true;
        finish();
      } else if (event.type === "manager_error" && event.action === "set_layout_map") {
        finish(typeof event.message === "string" && event.message ? event.message : MAP_SAVE_FAILED);
      } else if (event.type === "stream_removed" || event.type === "stream_inactive") {
        finish(MAP_STREAM_GONE);
      }
    });
    const timer = setTimeout(() => finish(MAP_NOT_CONFIRMED), deps.timeoutMs ?? CONFIRM_TIMEOUT_MS);
    deps.send(streamId, map).then(
      () => {
        answered = true;
        finish();
      },
      (failure) => finish(errorText(failure)),
    );
  });
}
