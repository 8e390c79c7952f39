// The record operations that ask the host: removing a record (or a pending hook item), retrying
// a pending item, editing a record's subtitle, and a record rendered again in the Edit Workspace.
import { errorText } from "../../common/format";
import { STORAGE_KEYS, storeNow } from "../../common/storage";
import type { MultiStreamResult } from "./resultRecords";
import type { ResultsAccess } from "./resultsSnapshot";

export const SUBTITLE_NOT_EDITABLE = "Subtitle hasil ini belum dapat diedit.";
export const REMOVED_NOTICE = "Hasil dihapus dari daftar. File video tetap aman di drive.";

/** A stored record leaves the list (its file stays); a pending one leaves the hook queue. */
export async function removeResult(store: ResultsAccess, id: string): Promise<void> {
  if (id.startsWith("pending-")) {
    try {
      await store.invoke("multistream_hook_queue_remove", { itemId: id.slice("pending-".length) });
    } catch (failure) {
      store.bindings().showError(`Menghapus dari antrean gagal: ${errorText(failure)}`);
    }
    return;
  }
  const recovery = store.state().recovery?.result_ids.includes(id) ? null : store.state().recovery;
  if (recovery !== store.state().recovery) storeNow(STORAGE_KEYS.multistreamMergeRecovery, null);
  store.set({
    list: store.state().list.filter((record) => record.id !== id),
    selection: store.state().selection.filter((entry) => entry !== id),
    previewId: store.state().previewId === id ? null : store.state().previewId,
    recovery,
  });
  store.bindings().showNotice(REMOVED_NOTICE);
}

export async function retryPendingResult(store: ResultsAccess, id: string): Promise<void> {
  try {
    await store.invoke("multistream_hook_queue_retry", { itemId: id.slice("pending-".length) });
  } catch (failure) {
    store.bindings().showError(`Ulangi gagal: ${errorText(failure)}`);
  }
}

export async function editResultSubtitle(store: ResultsAccess, record: MultiStreamResult, text: string): Promise<void> {
  const { metadata_path: metadataPath, clip_index: clipIndex, start, end } = record;
  if (!metadataPath || typeof clipIndex !== "number" || typeof start !== "number" || typeof end !== "number") {
    store.bindings().showError(SUBTITLE_NOT_EDITABLE);
    return;
  }
  try {
    const answer = (await store.invoke("adjust_clip_timing", {
      metadataPath,
      clipIndex,
      start,
      end,
      reset: false,
      forceRerender: false,
      subtitleOverride: text,
      ...store.folderArgs(),
    })) as Record<string, unknown> | null;
    const given = answer ?? {};
    const number = (value: unknown, fallback: number | undefined) =>
      typeof value === "number" && Number.isFinite(value) ? value : fallback;
    store.withNewFile(record.id, (current) => ({
      ...current,
      path: typeof given.path === "string" && given.path ? given.path : current.path,
      text,
      start: number(given.start, current.start),
      end: number(given.end, current.end),
      duration: number(given.duration, current.duration),
    }));
    store.bindings().showNotice("Subtitle diperbarui dan hasil dirender ulang.");
  } catch (failure) {
    store.bindings().showError(`Edit subtitle gagal: ${errorText(failure)}`);
  }
}

/**
 * A result edited as a single clip in the Edit Workspace and rendered again: the record takes
 * the render's path, duration, start, end and text (each only when given), loses both trims,
 * and is checked again, its file being new.
 */
export function applyClipRerender(store: ResultsAccess, id: string, answer: Record<string, unknown>): void {
  const number = (value: unknown) => (typeof value === "number" && Number.isFinite(value) ? value : undefined);
  const path = typeof answer.path === "string" && answer.path ? answer.path : undefined;
  const text = typeof answer.text === "string" ? answer.text : undefined;
  store.withNewFile(id, (current) => {
    const { trim_start: _start, trim_end: _end, ...rest } = current;
    return {
      ...rest,
      ...(path !== undefined ? { path } : {}),
      ...(number(answer.duration) !== undefined ? { duration: number(answer.duration) } : {}),
      ...(number(answer.start) !== undefined ? { start: number(answer.start) } : {}),
      ...(number(answer.end) !== undefined ? { end: number(answer.end) } : {}),
      ...(text !== undefined ? { text } : {}),
    };
  });
}
