// The web view's local storage, shared by every window of the program. Keys are
// "zedodavivir." + a kebab-case name; values are JSON text (a few flags are plain text).
// Storage that is missing, full or broken never stops the interface: reads fall back, writes
// are dropped (only the corrections dataset reports a failed write, see corrections.ts).
import { useEffect } from "react";

/** Every key the interface keeps. Per-object keys are built by the functions at the end. */
export const STORAGE_KEYS = {
  settings: "zedodavivir.settings",
  migrationSourceCredit: "zedodavivir.migration.source-credit-on",
  migrationAdaptiveAnalysis: "zedodavivir.migration.adaptive-analysis",
  language: "zedodavivir.language",
  configurations: "zedodavivir.configurations",
  downloadOutputDir: "zedodavivir.download-output-dir",
  renderOutputDir: "zedodavivir.render-output-dir",
  retention: "zedodavivir.retention",
  durationPanelOpen: "zedodavivir.duration-panel-open",
  gpuOnboardingDismissed: "zedodavivir.gpu-onboarding-dismissed",
  updateCheck: "zedodavivir.update-check",
  notifyOnAttentionSound: "zedodavivir.notify-on-attention-sound",
  queue: "zedodavivir.queue",
  history: "zedodavivir.history",
  uploadQueue: "zedodavivir.upload-queue",
  scheduleConfig: "zedodavivir.schedule-config",
  uploadGapHours: "zedodavivir.upload-gap-hours",
  uploadConsent: "zedodavivir.upload-consent",
  youtubeScheduleMode: "zedodavivir.youtube-schedule-mode",
  activeUploadPlatform: "zedodavivir.active-upload-platform",
  activeUploadAccounts: "zedodavivir.active-upload-accounts",
  browserExtensionPromptEnabled: "zedodavivir.browser-extension-prompt-enabled",
  browserExtensionConnected: "zedodavivir.browser-extension-connected",
  tutorialViewed: "zedodavivir.tutorial-viewed",
  tutorialCompleted: "zedodavivir.tutorial-completed",
  lastTutorialVersionSeen: "zedodavivir.last-tutorial-version-seen",
  externalContentAcknowledged: "zedodavivir.external-content-acknowledged",
  multistreamTutorialSeen: "zedodavivir.multistream-tutorial-seen",
  multistreamCompatibility: "zedodavivir.multistream-compatibility",
  multistreamSession: "zedodavivir.multistream-session",
  multistreamResults: "zedodavivir.multistream-results",
  multistreamMergeTransition: "zedodavivir.multistream-merge-transition",
  multistreamMergeAudioNormalize: "zedodavivir.multistream-merge-audio-normalize",
  multistreamMergeRecovery: "zedodavivir.multistream-merge-recovery",
  partyGameplayDirector: "zedodavivir.party-gameplay-director",
  hookResultsSeen: "zedodavivir.hook-results-seen",
  captionStyle: "zedodavivir.caption-style",
  corrections: "zedodavivir.corrections",
  correctionsSharedConsent: "zedodavivir.corrections.shared-consent",
  localChannelAnswers: "zedodavivir.local-channel-answers",
} as const;

/** Delays of the bound writes: most values 250 ms after the last change, large lists 400 ms. */
export const WRITE_DELAY = 250;
export const LIST_WRITE_DELAY = 400;

export function trimDraftKey(clipKey: string): string {
  return `zedodavivir.trim-draft.${clipKey}`;
}

/** Forgets a clip's editor draft (the editor on close, the edit-render queue once a render lands). */
export function removeDraft(clipKey: string): void {
  removeStored(trimDraftKey(clipKey));
}

export function highlightDraftKey(owner: string): string {
  return `zedodavivir.highlight-draft:${owner || "unknown"}`;
}

export function partyEditDraftKey(candidateId: string): string {
  return `zedodavivir.party-edit-draft:${candidateId}`;
}

export function editorIdKey(kind: string, key: string): string {
  return `zedodavivir.editor-id:${kind}:${encodeURIComponent(key)}`;
}

export function editorLaunchKey(editorId: string): string {
  return `zedodavivir.editor-launch:${editorId}`;
}

export function isPlainObject(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

function hasShapeOf(value: unknown, fallback: unknown): boolean {
  if (Array.isArray(fallback)) return Array.isArray(value);
  if (fallback === null) return value === null || isPlainObject(value);
  if (typeof fallback === "object") return isPlainObject(value);
  return typeof value === typeof fallback;
}

/**
 * The stored value of a key, or the fallback when it is missing, unreadable, not JSON, or not
 * of the fallback's shape (or, with an acceptance test, when the test fails).
 */
export function readStored<T>(key: string, fallback: T, accept?: (value: unknown) => boolean): T {
  try {
    const value: unknown = JSON.parse(window.localStorage.getItem(key) ?? "");
    if (accept) return accept(value) ? (value as T) : fallback;
    return hasShapeOf(value, fallback) ? (value as T) : fallback;
  } catch {
    return fallback;
  }
}

/** The stored text of a plain-text key (flags, consent, editor ids), or null. */
export function readText(key: string): string | null {
  try {
    return window.localStorage.getItem(key);
  } catch {
    return null;
  }
}

/** Writes a value's JSON text now. Answers whether the write succeeded. */
export function storeNow(key: string, value: unknown): boolean {
  return storeText(key, JSON.stringify(value));
}

/** Writes a plain text now. Answers whether the write succeeded. */
export function storeText(key: string, text: string): boolean {
  try {
    window.localStorage.setItem(key, text);
    return true;
  } catch {
    // Full or unavailable storage: the value stays in memory only.
    return false;
  }
}

/** Removes one key; answers whether the storage accepted it. */
export function removeStored(key: string): boolean {
  try {
    window.localStorage.removeItem(key);
    return true;
  } catch {
    return false;
  }
}

// Writes waiting for their delay, by key. They are all done at once when the page goes away
// (the window closes or reloads), so a change made just before is not lost.
const pendingWrites = new Map<string, { timer: ReturnType<typeof setTimeout>; write: () => void }>();
let flushInstalled = false;

/** Does every waiting write now. */
export function flushPendingWrites(): void {
  const writes = [...pendingWrites.values()];
  pendingWrites.clear();
  for (const { timer, write } of writes) {
    clearTimeout(timer);
    write();
  }
}

/**
 * Writes a key after the delay; a later call for the same key replaces the waiting write (a
 * burst writes only the last value). `value` may be a function, read when the write happens.
 */
export function storeLater(key: string, value: unknown, delay: number): void {
  if (!flushInstalled && typeof window !== "undefined") {
    flushInstalled = true;
    window.addEventListener("beforeunload", flushPendingWrites);
    window.addEventListener("pagehide", flushPendingWrites);
  }
  const waiting = pendingWrites.get(key);
  if (waiting) clearTimeout(waiting.timer);
  const write = () => storeNow(key, typeof value === "function" ? (value as () => unknown)() : value);
  const timer = setTimeout(() => {
    pendingWrites.delete(key);
    write();
  }, delay);
  pendingWrites.set(key, { timer, write });
}

/** Drops a waiting write of the key (tests, and a value removed meanwhile). */
export function cancelStoreLater(key: string): void {
  const waiting = pendingWrites.get(key);
  if (waiting) clearTimeout(waiting.timer);
  pendingWrites.delete(key);
}

/**
 * Binds a piece of component state to a key: each change of key, value or delay schedules a
 * write after the delay, a further change cancels the pending one (a burst writes only the last
 * value), and closing the component cancels it. A failed write is ignored. (The page going away
 * writes it first: see flushPendingWrites.)
 */
export function usePersistedValue(key: string, value: unknown, delay = WRITE_DELAY): void {
  useEffect(() => {
    storeLater(key, value, delay);
    return () => cancelStoreLater(key);
  }, [key, value, delay]);
}
