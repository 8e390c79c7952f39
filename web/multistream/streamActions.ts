// What the multi-stream page does with the host: the compatibility test, the source form's
// checks, starting, restoring, stopping and removing streams, processing a finished stream as a
// video, and the per-stream layout commands. The page state (busy, the capacity warning, the
// open stream-map dialog) stays in the page; these functions get it through `StreamPage`.
import { errorText } from "../common/format";
import { normalizeJobOptions, SMART_LAYOUTS, type StoredJobOptions } from "../common/jobOptions";
import { STORAGE_KEYS, isPlainObject, readStored, storeNow } from "../common/storage";
import { invoke } from "../host";
import { dashboardStore } from "../common/queue/dashboardRuntime";
import { fnv1a32 } from "../common/queue/resumeKey";
import { randomUuid } from "../common/uuid";
import type { QueueItem } from "../common/queue/types";
import { isLiveSourceUrl, streamKey, upsertStreamSession } from "./liveAddress";
import { markWhileSending } from "./markWhileSending";
import type { MultistreamStore } from "./multistreamStore";
import { CLIP_LENGTH, DEFAULT_BUFFER_MINUTES, isActiveStatus, isEndedStatus, type StreamSession } from "./sessions";

export interface CompatibilityResult {
  overall?: string;
  safe_capacity?: number;
  maximum_tested_capacity?: number;
  current_available_capacity?: number;
  benchmark?: {
    hardware_encode?: boolean;
    encoder?: string;
    gpu?: { available?: boolean; name?: string };
    proxy_realtime?: number;
  };
}

export const MESSAGES = {
  invalidAddress: "Masukkan URL livestream YouTube, kanal Twitch, atau TikTok Live yang valid.",
  noCompatibility: "Jalankan compatibility test terlebih dahulu.",
  duplicate: "Livestream ini sudah dimonitor.",
  startedOptimized: "Livestream dimulai dengan auto optimization.",
  started: "Livestream masuk Stream Manager.",
  connecting: "Menghubungkan livestream...",
  waitingForMap: "Menunggu pemilihan frame Peta Stream",
  reconnecting: "Menghubungkan ulang livestream...",
  restored: "Sesi dipulihkan dan monitoring dimulai ulang.",
  restoreFailedActivity: "Restore gagal. Coba lagi.",
  removed: "Sesi Multi-Stream lama dihapus.",
  finishedQueued: "Livestream selesai masuk render Hasil Multi-Stream.",
  layoutUpdated: "Layout stream diperbarui.",
  reanalysisQueued: "Re-analysis Smart Layout dijadwalkan pada segmen berikutnya.",
  reanalysisActivity: "Smart Layout re-analysis queued",
} as const;

/** The page around the actions: its status lines, busy flag and dialogs. */
export interface StreamPage {
  store: MultistreamStore;
  settings: StoredJobOptions;
  showError(text: string | null): void;
  showNotice(text: string): void;
  setBusy(busy: boolean): void;
  /** Opens the capacity warning (true) or closes it. */
  setCapacityWarning(open: boolean): void;
  openStreamMap(streamId: string): void;
}

export function readCompatibility(): CompatibilityResult | null {
  const stored = readStored<unknown>(STORAGE_KEYS.multistreamCompatibility, null);
  return isPlainObject(stored) ? (stored as CompatibilityResult) : null;
}

/**
 * The streams the PC can take: its safe capacity. The "current available" figure is what was free
 * while the test ran (a render of the dashboard then took its share) and says nothing of later
 * starts, whose live load the host's processing budget weighs; it counts only for a result without
 * the safe figure, so a missing figure never blocks every start.
 */
export function availableCapacity(result: CompatibilityResult): number {
  if (typeof result.safe_capacity === "number") return result.safe_capacity;
  return typeof result.current_available_capacity === "number" ? result.current_available_capacity : 0;
}

/** A figure or verdict of the compatibility answer as shown, "—" when the answer lacks it. */
export function compatibilityFigure(value: unknown, digits?: number): string {
  if (typeof value === "number" && Number.isFinite(value)) return digits === undefined ? String(value) : value.toFixed(digits);
  if (typeof value === "string" && value.trim()) return value;
  return MISSING_FIGURE;
}

export const MISSING_FIGURE = "—";

export function activeSessionCount(sessions: readonly StreamSession[]): number {
  return sessions.filter((session) => isActiveStatus(session.status)).length;
}

/** A watched stream (neither stopped nor finished) with the address's key. */
export function isWatched(sessions: readonly StreamSession[], address: string): boolean {
  const key = streamKey(address);
  return sessions.some((session) => !isEndedStatus(session.status) && streamKey(session.url) === key);
}

export async function runCompatibilityTest(page: StreamPage): Promise<CompatibilityResult | null> {
  page.setBusy(true);
  page.showError(null);
  try {
    const answer = (await invoke("run_multistream_compatibility")) as CompatibilityResult;
    storeNow(STORAGE_KEYS.multistreamCompatibility, answer);
    page.showNotice(`Tes kompatibilitas selesai: kapasitas aman ${compatibilityFigure(answer?.safe_capacity)} stream.`);
    return answer;
  } catch (failure) {
    page.showError(`Tes kompatibilitas gagal: ${errorText(failure)}`);
    return null;
  } finally {
    page.setBusy(false);
  }
}

export type SubmitOutcome = "invalid" | "content-rights" | "first-use" | "no-compatibility" | "duplicate" | "capacity" | "started";

/** The source form's checks in order; `ask` opens the dialogs of steps 2 and 3. */
export async function submitStreamSource(
  page: StreamPage,
  form: StartForm,
  ask: { contentRights(): void; firstUse(): void },
): Promise<SubmitOutcome> {
  if (!isLiveSourceUrl(form.url)) {
    page.showError(MESSAGES.invalidAddress);
    return "invalid";
  }
  if (readStored<boolean>(STORAGE_KEYS.externalContentAcknowledged, false) !== true) {
    ask.contentRights();
    return "content-rights";
  }
  if (readStored<boolean>(STORAGE_KEYS.multistreamTutorialSeen, false) !== true) {
    ask.firstUse();
    return "first-use";
  }
  const compatibility = readCompatibility();
  if (!compatibility) {
    page.showError(MESSAGES.noCompatibility);
    return "no-compatibility";
  }
  const sessions = page.store.current().sessions;
  if (isWatched(sessions, form.url)) {
    page.showError(MESSAGES.duplicate);
    return "duplicate";
  }
  if (activeSessionCount(sessions) >= availableCapacity(compatibility)) {
    page.setCapacityWarning(true);
    return "capacity";
  }
  await startMonitoring(page, form, false, false);
  return "started";
}

export interface StartForm {
  url: string;
  mode: string;
  layout: string;
  bufferMinutes: number;
  /** Empties the form's address after a start. */
  clearUrl(): void;
}

// The arguments every start and restore shares: the capacity hint, the folder and the compute choices.
function sharedStartArguments(settings: StoredJobOptions) {
  const options = normalizeJobOptions(settings);
  const hint = readCompatibility()?.safe_capacity;
  const renderOutputDir = readStored(STORAGE_KEYS.renderOutputDir, "");
  return {
    ...(typeof hint === "number" && hint >= 1 ? { safeCapacityHint: hint } : {}),
    renderOutputDir: typeof renderOutputDir === "string" ? renderOutputDir : "",
    computeBackend: options.compute_backend,
    visionBackend: options.video_encoder === "nvenc" ? "cuda" : options.vision_backend,
    videoEncoder: options.video_encoder,
    gpuIndex: options.gpu_index,
  };
}

// The manager's first events can arrive before the start's answer (a stream it cannot read ends
// at once): once it said more than "connecting", its status and activity stand.
function pastConnecting(session: StreamSession | undefined): session is StreamSession {
  return session !== undefined && session.status !== "connecting";
}

// One start or restore at a time, shared by both.
let starting = false;

export function isStarting(): boolean {
  return starting;
}

export async function startMonitoring(page: StreamPage, form: StartForm, force: boolean, optimized: boolean): Promise<void> {
  if (starting) return;
  starting = true;
  try {
    const url = form.url.trim();
    if (isWatched(page.store.current().sessions, url)) {
      page.showError(MESSAGES.duplicate);
      return;
    }
    page.setBusy(true);
    page.setCapacityWarning(false);
    page.showError(null);
    const streamId = await invoke("start_multistream", {
      url,
      mode: form.mode,
      clipLength: CLIP_LENGTH,
      layout: form.layout,
      bufferMinutes: form.bufferMinutes,
      force,
      optimized,
      ...sharedStartArguments(page.settings),
    });
    const streamMap = form.layout === "stream_map";
    page.store.updateSessions((sessions) => {
      const existing = sessions.find((session) => session.stream_id === streamId);
      const record: StreamSession = {
        stream_id: streamId,
        url,
        mode: form.mode,
        status: "connecting",
        highlights: 0,
        clip_length: CLIP_LENGTH,
        buffer_minutes: form.bufferMinutes,
        requested_layout: form.layout,
        layout_map_pending: streamMap,
        ...existing,
        activity: pastConnecting(existing) ? existing.activity : streamMap ? MESSAGES.waitingForMap : MESSAGES.connecting,
      };
      return upsertStreamSession(sessions, record);
    });
    if (streamMap) page.openStreamMap(streamId);
    form.clearUrl();
    page.showNotice(optimized ? MESSAGES.startedOptimized : MESSAGES.started);
  } catch (failure) {
    page.showError(errorText(failure));
  } finally {
    starting = false;
    page.setBusy(false);
  }
}

/** The layout a stored session restarts with: the one chosen, else the analysed one (known layouts only). */
export function restoreLayout(session: StreamSession): string {
  if (session.requested_layout) return session.requested_layout;
  const analysed = session.smart_layout?.layout;
  return typeof analysed === "string" && SMART_LAYOUTS.includes(analysed) ? analysed : "auto";
}

export async function restoreMonitoring(page: StreamPage, session: StreamSession): Promise<void> {
  if (starting) return;
  starting = true;
  page.setBusy(true);
  const oldId = session.stream_id;
  const marked = (change: Partial<StreamSession>) =>
    page.store.updateSessions((sessions) =>
      sessions.map((entry) => (entry.stream_id === oldId && entry.url === session.url ? { ...entry, ...change } : entry)),
    );
  marked({ status: "connecting", activity: MESSAGES.reconnecting });
  try {
    const layout = restoreLayout(session);
    // A stored stream map goes back only with the layout it belongs to; the host refuses it otherwise.
    const map = layout === "stream_map" && session.manual_layout_map ? { manualLayoutMap: session.manual_layout_map } : {};
    const streamId = await invoke("start_multistream", {
      url: session.url,
      mode: session.mode,
      clipLength: CLIP_LENGTH,
      layout,
      bufferMinutes: session.buffer_minutes ?? DEFAULT_BUFFER_MINUTES,
      force: false,
      optimized: false,
      ...map,
      ...sharedStartArguments(page.settings),
    });
    page.store.updateSessions((sessions) => {
      const existing = sessions.find((entry) => entry.stream_id === streamId);
      return upsertStreamSession(
        sessions.filter((entry) => !(entry.stream_id === oldId && entry.url === session.url)),
        {
          ...session,
          ...existing,
          stream_id: streamId,
          ...(pastConnecting(existing) ? {} : { status: "connecting", activity: MESSAGES.reconnecting }),
        },
      );
    });
    if (layout === "stream_map" && !session.manual_layout_map) page.openStreamMap(streamId);
    page.showNotice(MESSAGES.restored);
  } catch (failure) {
    marked({ status: "stopped", activity: MESSAGES.restoreFailedActivity });
    page.showError(`Restore livestream gagal: ${errorText(failure)}`);
  } finally {
    starting = false;
    page.setBusy(false);
  }
}

export async function stopMonitoring(page: StreamPage, streamId: string): Promise<void> {
  page.setBusy(true);
  try {
    await invoke("stop_multistream", { streamId });
  } catch (failure) {
    page.showError(`Stop livestream gagal: ${errorText(failure)}`);
  } finally {
    page.setBusy(false);
  }
}

export function removeStoppedSession(page: StreamPage, session: StreamSession): void {
  page.store.updateSessions((sessions) => sessions.filter((entry) => entry !== session));
  page.showNotice(MESSAGES.removed);
}

/** The dashboard queue item that processes a finished stream's recording as a plain video. */
export function finishedStreamItem(session: StreamSession, settings: StoredJobOptions): QueueItem {
  const title = session.title || "Livestream";
  const label = `${title} - Video Lengkap`;
  return {
    id: `finished-live-${randomUuid()}`,
    label,
    source: "url",
    origin: "multistream",
    value: session.url,
    resumeKey: `finished-live-${fnv1a32(session.url).toString(36)}`,
    status: "waiting",
    progress: 0,
    customized: false,
    attempt: 0,
    outputGroup: title,
    outputName: label,
    options: {
      ...settings,
      subtitle_mode: "on",
      smart_layout_layout: session.smart_layout?.layout ?? "auto",
      smart_layout_category: "",
    } as QueueItem["options"],
  };
}

export function processFinishedStream(page: StreamPage, session: StreamSession): void {
  const engine = dashboardStore().engine;
  engine.appendItems([finishedStreamItem(session, page.settings)]);
  engine.runQueue();
  page.showNotice(MESSAGES.finishedQueued);
}

export async function changeStreamLayout(page: StreamPage, streamId: string, layout: string): Promise<void> {
  if (layout === "stream_map") {
    page.openStreamMap(streamId);
    return;
  }
  if (layout === "auto") {
    await reanalyzeStreamLayout(page, streamId);
    return;
  }
  page.setBusy(true);
  try {
    await invoke("update_multistream_layout", { streamId, layout });
    page.showNotice(MESSAGES.layoutUpdated);
  } catch (failure) {
    page.showError(`Perubahan layout stream gagal: ${errorText(failure)}`);
  } finally {
    page.setBusy(false);
  }
}

export async function reanalyzeStreamLayout(page: StreamPage, streamId: string): Promise<void> {
  page.setBusy(true);
  // Marked from the moment it is sent: the manager's new layout can arrive before the command's
  // answer and must not be dropped by it.
  try {
    await markWhileSending<StreamSession>(
      (change) => page.store.updateSessions(change),
      (session) => session.stream_id === streamId,
      (session) => {
        const { smart_layout: _dropped, ...rest } = session;
        return { ...rest, activity: MESSAGES.reanalysisActivity };
      },
      () => invoke("reanalyze_multistream_layout", { streamId }),
    );
    page.showNotice(MESSAGES.reanalysisQueued);
  } catch (failure) {
    page.showError(`Re-analysis layout stream gagal: ${errorText(failure)}`);
  } finally {
    page.setBusy(false);
  }
}
