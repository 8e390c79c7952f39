// How the main window and an Edit Workspace window talk: a stable editor id per edited result,
// the launch record in local storage, the refresh event (main to editor), the decision events
// (editor to main) with their checks, the send-failure text and the closing of an editor window.
import { editorIdKey, editorLaunchKey, isPlainObject, readText, removeStored, storeText } from "./storage";
import { randomUuid } from "./uuid";
import { decodeClipRenderArgs } from "./editRender/clipRenderArgs";
import { close, currentWindow, emit, invoke, listen, type HostEvent, type UnlistenFn } from "../host";

export type EditorKind = "clip" | "highlight" | "multistream" | "party_sync";

export type EditorLaunch =
  | { editorId: string; kind: "clip"; clip: Record<string, unknown>; clipKeyValue: string; renderOutputDir: string }
  | { editorId: string; kind: "highlight"; clip: Record<string, unknown>; clipKeyValue: string }
  | { editorId: string; kind: "multistream"; result: Record<string, unknown> }
  | { editorId: string; kind: "party_sync"; candidate: Record<string, unknown> };

export const REFRESH_EVENT = "edit-workspace-refresh";
export const REFRESH_REPEAT_MS = 250;
export const SUBMIT_EVENT = "edit-workspace-submit";

const ID_SHAPE = /^[0-9a-fA-F-]{36}$/;

/**
 * The editor id of one result: the stored one when it looks like an id, else a new one (stored).
 * Always in lower case: the window's label, from which the editor window recovers its id, is.
 */
export function stableEditorId(kind: EditorKind, resultKey: string): string {
  const key = editorIdKey(kind, resultKey);
  const stored = readText(key);
  if (stored && ID_SHAPE.test(stored)) {
    const id = stored.toLowerCase();
    if (id !== stored) storeText(key, id);
    return id;
  }
  const id = randomUuid();
  storeText(key, id);
  return id;
}

export function storeLaunch(launch: EditorLaunch): void {
  storeText(editorLaunchKey(launch.editorId), JSON.stringify(launch));
}

export function removeLaunch(editorId: string): void {
  removeStored(editorLaunchKey(editorId));
}

export const LAUNCH_MISSING = "Data editor tidak ditemukan. Buka editor dari kartu klip lagi.";
export const LAUNCH_INVALID = "Data editor tidak valid.";

/** A launch record as the editor window takes it, or why it cannot. */
export function checkLaunch(value: unknown, editorId: string): { launch: EditorLaunch } | { error: string } {
  if (!isPlainObject(value) || value.editorId !== editorId) return { error: LAUNCH_INVALID };
  const has = (field: string) => value[field] !== undefined && value[field] !== null;
  switch (value.kind) {
    case "clip":
    case "highlight":
      return has("clip") && typeof value.clipKeyValue === "string" ? { launch: value as EditorLaunch } : { error: LAUNCH_INVALID };
    case "multistream":
      return has("result") ? { launch: value as EditorLaunch } : { error: LAUNCH_INVALID };
    case "party_sync":
      return has("candidate") ? { launch: value as EditorLaunch } : { error: LAUNCH_INVALID };
    default:
      return { error: LAUNCH_INVALID };
  }
}

/** Reads this window's launch record from local storage. */
export function readLaunch(editorId: string): { launch: EditorLaunch } | { error: string } {
  const text = readText(editorLaunchKey(editorId));
  if (text === null) return { error: LAUNCH_MISSING };
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch (error) {
    return { error: error instanceof Error ? error.message : String(error) };
  }
  return checkLaunch(value, editorId);
}

export interface OpenEditorDeps {
  invoke(editorId: string): Promise<unknown>;
  emit(event: string, payload: unknown): Promise<void>;
  /** Runs a function later (the second refresh). */
  later(run: () => void, ms: number): void;
  /** The in-window fallback when no window can be opened. */
  fallback(): void;
}

export const defaultOpenDeps = (fallback: () => void): OpenEditorDeps => ({
  invoke: (editorId) => invoke("open_edit_workspace_window", { editorId }),
  emit: (event, payload) => emit(event, payload),
  later: (run, ms) => void window.setTimeout(run, ms),
  fallback,
});

/** Stores the launch record, opens the window and sends it the record twice (now and 250 ms later). */
export async function openEditorWindow(launch: EditorLaunch, deps: OpenEditorDeps): Promise<boolean> {
  storeLaunch(launch);
  try {
    await deps.invoke(launch.editorId);
  } catch {
    removeLaunch(launch.editorId);
    deps.fallback();
    return false;
  }
  const payload = { editor_id: launch.editorId, launch };
  const send = () => void deps.emit(REFRESH_EVENT, payload).catch(() => {});
  send();
  deps.later(send, REFRESH_REPEAT_MS);
  return true;
}

// ---- decision events ------------------------------------------------------------------------

type Payload = Record<string, unknown>;

const str = (value: unknown) => typeof value === "string" && value !== "";
const obj = (value: unknown): Payload | null => (isPlainObject(value) ? value : null);

/** Every decision event: whether its payload is complete, and whether handling it ends the launch. */
export const DECISION_EVENTS: Readonly<Record<string, { valid: (p: Payload) => boolean; endsLaunch: boolean | "handler" }>> = {
  "edit-workspace-submit": { valid: (p) => str(p.clip_key) && decodeClipRenderArgs(p.args) !== null, endsLaunch: true },
  "edit-workspace-restore-version": { valid: (p) => !!obj(p.clip) && str(p.version_path), endsLaunch: true },
  "edit-workspace-multistream-trim": {
    valid: (p) =>
      str(p.result_id) && (p.field === "start" || p.field === "end") && typeof p.seconds === "number" && Number.isFinite(p.seconds),
    endsLaunch: false,
  },
  "edit-workspace-multistream-split": { valid: (p) => str(p.result_id), endsLaunch: true },
  "edit-workspace-multistream-subtitle": { valid: (p) => str(obj(p.result)?.id) && typeof p.text === "string", endsLaunch: false },
  "edit-workspace-multistream-settings": { valid: (p) => str(p.result_id) && !!obj(p.patch), endsLaunch: false },
  "edit-workspace-multistream-render-project": {
    valid: (p) => str(obj(p.result)?.id) && obj(p.result)?.project !== undefined,
    endsLaunch: true,
  },
  "edit-workspace-party-render": { valid: (p) => str(obj(p.candidate)?.candidate_id), endsLaunch: true },
  "edit-workspace-party-discard": { valid: (p) => str(obj(p.candidate)?.candidate_id), endsLaunch: true },
  "edit-workspace-highlight-render": {
    valid: (p) => {
      const segments = obj(p.mapping)?.segments;
      return str(obj(p.clip)?.job_id) && Array.isArray(segments) && segments.length > 0;
    },
    endsLaunch: "handler",
  },
};

/**
 * What the main window does with a decision. A handler may answer false (only the highlight
 * re-run does: when it did not start, the launch record stays).
 */
export type DecisionHandlers = Partial<Record<string, (payload: Payload) => boolean | void | Promise<boolean | void>>>;

/** Checks one decision event and hands it on; answers whether it was handed on. */
export async function handleDecision(event: string, payload: unknown, handlers: DecisionHandlers): Promise<boolean> {
  const rule = DECISION_EVENTS[event];
  const p = obj(payload);
  if (!rule || !p || !str(p.editor_id) || !rule.valid(p)) return false;
  const handler = handlers[event];
  if (!handler) return false;
  const outcome = await handler(p);
  if (rule.endsLaunch === true || (rule.endsLaunch === "handler" && outcome === true)) removeLaunch(String(p.editor_id));
  return true;
}

/**
 * The main window's listeners of the decision events, for its whole life. A registration that
 * completes after `stop` was called is undone at once.
 */
export function listenForDecisions(handlers: DecisionHandlers): () => void {
  let stopped = false;
  const pending: Promise<UnlistenFn>[] = Object.keys(DECISION_EVENTS).map((event) =>
    listen<unknown>(event, (message: HostEvent<unknown>) => void handleDecision(event, message.payload, handlers)),
  );
  for (const registration of pending) {
    registration.then((unlisten) => stopped && void unlisten()).catch(() => {});
  }
  return () => {
    stopped = true;
    for (const registration of pending) registration.then((unlisten) => void unlisten()).catch(() => {});
  };
}

// ---- editor window side -----------------------------------------------------------------------

/** Removes the launch record, asks the host to close the window, then closes it from the page. */
export async function closeEditorWindow(editorId: string): Promise<void> {
  removeLaunch(editorId);
  await invoke("close_edit_workspace_window", { editorId }).catch(() => {});
  try {
    await close(currentWindow());
  } catch {
    window.close();
  }
}

const PATH_PATTERN = /(?:[A-Za-z]:[\\/]|\\\\|\/(?:home|Users|mnt|media|var|tmp)\/)[^\s"'<>|]*/g;
const SECRET_WORD = /\b(token|secret|password|passwd|api[-_ ]?key|authorization|bearer)\b\s*[:=]?\s*[^\s]+/gi;
const LONG_RUN = /[A-Za-z0-9+/_-]{40,}={0,2}/g;

/** A send error as the editor shows it: paths and secrets hidden, one line, at most 240 characters. */
export function cleanSendError(error: unknown): string {
  const raw = error instanceof Error ? error.message : typeof error === "string" ? error : String(error);
  return raw
    .replace(PATH_PATTERN, "<path>")
    .replace(SECRET_WORD, (_all, word: string) => `${word} <disembunyikan>`)
    .replace(LONG_RUN, "<disembunyikan>")
    .replace(/\s+/g, " ")
    .trim()
    .slice(0, 240);
}

export function sendFailureText(error: unknown, label = "Permintaan render"): { title: string; detail: string } {
  const cleaned = cleanSendError(error);
  const lower = cleaned.toLowerCase();
  let detail: string;
  if (/closed|destroy|disposed|shutdown|window.*gone/.test(lower)) {
    detail = "Jendela aplikasi utama sudah tertutup. Buka lagi dari Dashboard, lalu ulangi. Perubahan Anda tersimpan sebagai draft.";
  } else if (/not found|unknown event|no listener|listener|webview/.test(lower)) {
    detail =
      "Jendela aplikasi utama tidak menerima permintaan. Buka editor dari kartu klip lagi, atau tutup jendela editor ini lalu ulangi.";
  } else if (cleaned) {
    detail = `Detail: ${cleaned}`;
  } else {
    detail = "Kirim ulang tidak berhasil. Perubahan Anda tetap tersimpan sebagai draft -- ulangi sekali lagi.";
  }
  return { title: `${label} gagal terkirim`, detail };
}
